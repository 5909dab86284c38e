#pragma once

// Internal to the Windows services: the program keeps text in UTF-8, the system takes UTF-16.

#include <optional>
#include <string>
#include <string_view>

namespace trelin::platform {

// UTF-16 of UTF-8 text; nothing when the text is not valid UTF-8, so a damaged name is never
// turned into another file's name.
std::optional<std::wstring> wideFromUtf8(std::string_view text);

// UTF-8 of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string utf8FromWide(std::wstring_view text);

} // namespace trelin::platform
