#include "platform/ByteBuffer.h"

#include "platform/MemoryAdvice.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace trelin::platform {
namespace {

// The largest room a buffer may have: what a pointer difference can span, and no more than the
// machine's memory. Overcommitted memory would grant a terabyte and let the reads fill it until
// the system kills the process.
std::size_t largestRoom() {
    static const std::size_t largest = [] {
        auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
        if (const auto installed = installedMemory(); installed != 0) {
            limit = std::min(limit, installed);
        }
        return static_cast<std::size_t>(
            std::min<std::uint64_t>(limit, std::numeric_limits<std::size_t>::max()));
    }();
    return largest;
}

} // namespace

std::span<std::byte> ByteBuffer::makeRoom(std::size_t count) {
    m_size = 0;
    if (count > m_capacity) {
        if (count > largestRoom()) {
            throw std::length_error("more bytes than this machine's memory holds");
        }
        // Growing to the next power of two: a buffer that follows files of rising lengths is
        // replaced a few times, not at every new largest file, and each new block costs page
        // faults as it is first written. Never past the largest room, though.
        const std::size_t rounded = std::bit_ceil(count);
        const std::size_t capacity =
            std::max(MinimumCapacity, rounded <= largestRoom() ? rounded : count);
        m_storage.reset(); // the old bytes are not needed: free them before taking more
        m_storage = std::make_unique_for_overwrite<std::byte[]>(capacity);
        m_capacity = capacity;
        adviseLargePages(m_storage.get(), capacity);
    }
    return {m_storage.get(), count};
}

} // namespace trelin::platform
