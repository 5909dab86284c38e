#pragma once

#include <string>
#include <string_view>

namespace trelin::signatures {

// The bytes a text of hexadecimal digits stands for, two digits to a byte ("4d45" and "4D45"
// give "ME"); an odd last digit stands alone ("414" gives 41 04). A pair holding a character
// that is no hexadecimal digit counts only the digits before it ("4G" gives 04, "G4" gives 00).
std::string hexToText(std::string_view hex);

} // namespace trelin::signatures
