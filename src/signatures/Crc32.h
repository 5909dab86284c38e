#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace trelin::signatures {

// CRC-32/ISO-HDLC (the checksum of PKZIP and zlib) of `bytes`, continuing from `previous`, the
// checksum of what came before (0 for none). Uses the fastest routine the build has.
std::uint32_t crc32(std::span<const std::byte> bytes, std::uint32_t previous = 0);

// The same checksum by the table loop, one byte at a time: the reference every faster routine
// is tested against, and the routine of builds that have no faster one.
std::uint32_t referenceCrc32(std::span<const std::byte> bytes, std::uint32_t previous = 0);

// Entry `index` of the table the reference loop uses.
std::uint32_t crc32TableEntry(std::uint8_t index);

// The checksum as a signed 32-bit integer (CBF43926 hexadecimal is -873187034), the form the
// checksum text is made from.
inline std::int32_t asSigned(std::uint32_t checksum) {
    return static_cast<std::int32_t>(checksum);
}

} // namespace trelin::signatures
