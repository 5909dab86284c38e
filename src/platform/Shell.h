#pragma once

#include <string>

namespace trelin::platform {

// Hands things to the desktop without waiting for them. Nothing is ever put together into a
// command line: the address or the script path reaches the program as one argument.
class Shell {
public:
    virtual ~Shell() = default;

    // Opens a web address in the user's browser. False when no opener could be started.
    virtual bool openAddress(const std::string& address) = 0;

    // Runs a shell script, detached from this program. False when it could not be started.
    virtual bool runScript(const std::string& path) = 0;
};

} // namespace trelin::platform
