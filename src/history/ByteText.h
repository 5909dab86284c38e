#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trelin::history {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF), as a JSON string must be.
bool isUtf8(std::string_view bytes);

// The bytes in lowercase hexadecimal, and back; nothing for text that is not such hexadecimal.
std::string hexOf(std::string_view bytes);
std::optional<std::string> bytesOfHex(std::string_view text);

} // namespace trelin::history
