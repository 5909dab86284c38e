#include "platform/ByteBuffer.h"

#include "platform/MemoryAdvice.h"

#include <algorithm>
#include <bit>

namespace trelin::platform {

std::span<std::byte> ByteBuffer::makeRoom(std::size_t count) {
    m_size = 0;
    if (count > m_capacity) {
        // Growing to the next power of two: a buffer that follows files of rising lengths is
        // replaced a few times, not at every new largest file, and each new block costs page
        // faults as it is first written.
        const std::size_t capacity = std::max(MinimumCapacity, std::bit_ceil(count));
        m_storage.reset(); // the old bytes are not needed: free them before taking more
        m_storage = std::make_unique_for_overwrite<std::byte[]>(capacity);
        m_capacity = capacity;
        adviseLargePages(m_storage.get(), capacity);
    }
    return {m_storage.get(), count};
}

} // namespace trelin::platform
