#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trelin::engine {

// The status line for a file during the scan: the full path when it has at most 50 characters;
// otherwise the folder up to the end of its first name at or after character 4, then "...",
// the separator and the file name, itself cut to "..." and its last 15 characters when it is
// longer than 14. `folder` ends with the separator. Characters are counted as UTF-8 code
// points, so a name is never cut inside one.
std::string statusText(std::string_view folder, std::string_view name, char separator);
// The same, with the number of characters of `folder` given (as characterCount counts them).
std::string statusText(std::string_view folder, std::size_t folderCharacters, std::string_view name,
                       char separator);

// The number of UTF-8 code points in `text`: its bytes that do not continue a code point.
std::size_t characterCount(std::string_view text);

} // namespace trelin::engine
