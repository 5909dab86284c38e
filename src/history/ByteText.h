#pragma once

#include <string>
#include <string_view>

namespace trelin::history {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF), as a JSON string must be.
bool isUtf8(std::string_view bytes);

} // namespace trelin::history
