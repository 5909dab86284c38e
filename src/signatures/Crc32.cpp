#include "signatures/Crc32.h"

#ifdef TRELIN_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include "signatures/clsCRC.h"
#endif

namespace trelin::signatures {

std::uint32_t crc32(std::span<const std::byte> bytes, std::uint32_t previous) {
#ifdef TRELIN_HAVE_LIBDEFLATE
    return libdeflate_crc32(previous, bytes.data(), bytes.size());
#else
    return referenceCrc32(bytes, previous);
#endif
}

} // namespace trelin::signatures
