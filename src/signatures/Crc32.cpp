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
    static const clsCRC reference;
    return reference.continueFrom(previous, bytes);
#endif
}

} // namespace trelin::signatures
