#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trelin::platform {

// The bytes in lowercase hexadecimal, and back; nothing for text that is not such hexadecimal.
// For byte strings in line formats of the program's own (the removal journal, the scan records).
std::string hexOf(std::string_view bytes);
std::optional<std::string> bytesOfHex(std::string_view text);

} // namespace trelin::platform
