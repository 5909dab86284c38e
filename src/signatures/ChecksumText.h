#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelin::signatures {

// The key of the signature database: the checksum's 32 bits in uppercase hexadecimal without
// leading zeros ("65E3", "CBF43926"), or "0" for no checksum (an empty or unreadable file).
std::string checksumText(std::optional<std::int32_t> checksum);

// The checksum whose checksumText is exactly `text`; nothing for any other text: leading
// zeros ("065E3"), lowercase ("65e3"), a sign, more than eight digits, anything not a
// hexadecimal digit, the empty text. So a database key names a checksum exactly when a lookup
// by its text would have matched it.
std::optional<std::uint32_t> checksumFromText(std::string_view text);

} // namespace trelin::signatures
