#pragma once

#include "platform/Shell.h"

#include <string>
#include <vector>

namespace trelin::platform {

// Shell over xdg-open and /bin/sh, each started detached (it outlives this program and leaves
// no zombie behind), with its standard streams on /dev/null. An address is opened only when
// xdg-open is there and does not fail within a moment.
class LinuxShell : public Shell {
public:
    bool openAddress(const std::string& address) override;
    bool runScript(const std::string& path) override;
};

// Starts a program detached, searching PATH for it; false when it could not be started. With
// `waitMs` above 0 it also waits up to that long for the program to end: false when it ended
// with a failure in that time (xdg-open finding no browser), true when it ended well or still
// runs (a browser it started in its place).
bool startDetached(const std::vector<std::string>& arguments, int waitMs = 0);

} // namespace trelin::platform
