#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trelin::app {

// What the command line asks of the desktop program: --help and --version print and end it
// before any window opens (so they work without a display); anything else names the folders and
// files to scan once the window is up, as a file manager hands them. Anything the parser cannot
// take is refused with a message.
struct ProgramStart {
    // The exit code when the program is to end here; nothing when the window is to open.
    std::optional<int> exitCode;
    // The folders and files named, in their order, as given.
    std::vector<std::string> paths;
};
ProgramStart handleProgramArguments(const std::vector<std::string>& arguments);

// Explorer hands a drive as "E:\" in quotes, whose backslash the command line's rules take as
// escaping the closing quote: the argument arrives as E:". No Windows name holds a quote, so a
// closing one there was that backslash. Used on Windows only: elsewhere a quote is a name's own.
std::string explorerPath(std::string argument);

} // namespace trelin::app
