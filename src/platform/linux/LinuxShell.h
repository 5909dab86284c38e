#pragma once

#include "platform/Shell.h"

#include <string>
#include <vector>

namespace trelin::platform {

// Shell over xdg-open and /bin/sh, each started detached (it outlives this program and leaves
// no zombie behind), with its standard streams on /dev/null.
class LinuxShell : public Shell {
public:
    bool openAddress(const std::string& address) override;
    bool runScript(const std::string& path) override;
};

// Starts a program detached, searching PATH for it; false when it could not be started.
bool startDetached(const std::vector<std::string>& arguments);

} // namespace trelin::platform
