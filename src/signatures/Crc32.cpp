#include "signatures/Crc32.h"

#if defined(TRELIN_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#elif defined(TRELIN_HAVE_ZLIB)
#include <algorithm>
#include <climits>
#include <zlib.h>
#else
#include "signatures/clsCRC.h"
#endif

namespace trelin::signatures {

std::uint32_t crc32(std::span<const std::byte> bytes, std::uint32_t previous) {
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
