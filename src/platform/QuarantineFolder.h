#pragma once

#include <string>

namespace trelin::platform {

// The folder detected files are moved into: "Karantina" in the user's home folder
// ("C:\Karantina" on Windows). The folders above it are written without links, so that it
// compares equal to the paths a walk builds; Karantina itself is named as it is, for the check
// that opens it to refuse a link there. Without a trailing separator.
std::string quarantineFolder();

} // namespace trelin::platform
