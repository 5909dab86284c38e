#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trelin::app {

// The desktop program takes no arguments but --help and --version, which print and end it
// before any window opens (so they work without a display). The exit code when the program
// is to end here; nothing when the window is to open. Anything else is refused with a message.
std::optional<int> handleProgramArguments(const std::vector<std::string>& arguments);

} // namespace trelin::app
