#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trelin::signatures {

// The key of the signature database: the checksum's 32 bits in uppercase hexadecimal without
// leading zeros ("65E3", "CBF43926"), or "0" for no checksum (an empty or unreadable file).
std::string ChecksumText(std::optional<std::int32_t> checksum);

} // namespace trelin::signatures
