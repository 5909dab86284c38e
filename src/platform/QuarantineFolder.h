#pragma once

#include <string>

namespace trelin::platform {

// The folder detected files are moved into: "Karantina" in the user's home folder
// ("C:\Karantina" on Windows), written without links so that it compares equal to the paths
// a walk builds. Without a trailing separator.
std::string quarantineFolder();

} // namespace trelin::platform
