#include "signatures/Crc32.h"

#if defined(TRELIN_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#elif defined(TRELIN_HAVE_ZLIB)
#include <algorithm>
#include <climits>
#include <zlib.h>
#endif

#include <array>

namespace trelin::signatures {
namespace {
constexpr std::uint32_t ReflectedPolynomial = 0xEDB88320u;

// Entry n of the table: n run through eight steps of the reflected polynomial.
std::uint32_t tableValue(std::uint32_t n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) {
        c = (c & 1u) != 0 ? (c >> 1) ^ ReflectedPolynomial : c >> 1;
    }
    return c;
}

// One table lookup, one shift and two XORs per byte, continuing from a finished checksum.
std::uint32_t tableLoop(const std::array<std::uint32_t, 256>& table, std::uint32_t checksum,
                        std::span<const std::byte> bytes) {
    std::uint32_t value = ~checksum;
    for (const std::byte b : bytes) {
        const auto index = (value ^ std::to_integer<std::uint32_t>(b)) & 0xFFu;
        value = (value >> 8) ^ table[index];
    }
    return ~value;
}

} // namespace

std::uint32_t crc32TableEntry(std::uint8_t index) {
    return tableValue(index);
}

std::uint32_t referenceCrc32(std::span<const std::byte> bytes, std::uint32_t previous) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            entries[n] = tableValue(n);
        }
        return entries;
    }();
    return tableLoop(table, previous, bytes);
}

std::uint32_t crc32(std::span<const std::byte> bytes, std::uint32_t previous) {
    if (bytes.empty()) {
        return previous; // libdeflate and zlib answer 0 for a span without data, not `previous`
    }
#ifdef TRELIN_HAVE_LIBDEFLATE
    return libdeflate_crc32(previous, bytes.data(), bytes.size());
#elif defined(TRELIN_HAVE_ZLIB)
    // zlib takes the length as a 32-bit number: longer spans go in pieces.
    uLong crc = previous;
    while (!bytes.empty()) {
        const auto piece = std::min<std::size_t>(bytes.size(), UINT_MAX);
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(piece));
        bytes = bytes.subspan(piece);
    }
    return static_cast<std::uint32_t>(crc);
#else
    return referenceCrc32(bytes, previous);
#endif
}

} // namespace trelin::signatures
