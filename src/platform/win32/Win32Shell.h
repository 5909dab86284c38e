#pragma once

#include "platform/Shell.h"

namespace trelin::platform {

// Shell over ShellExecuteW with the operation "open": the address or the script's path is one
// argument to the system, never part of a command line.
class Win32Shell : public Shell {
public:
    bool openAddress(const std::string& address) override;
    bool runScript(const std::string& path) override;
};

} // namespace trelin::platform
