#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace trelin::signatures {

// CRC-32/ISO-HDLC (the checksum of PKZIP and zlib) of `bytes`, continuing from `previous`, the
// checksum of what came before (0 for none). Uses the fastest routine the build has.
std::uint32_t crc32(std::span<const std::byte> bytes, std::uint32_t previous = 0);

} // namespace trelin::signatures
