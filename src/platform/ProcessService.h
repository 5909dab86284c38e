#pragma once

#include "platform/FileStamp.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelin::platform {

using ProcessId = std::uint32_t;

// The running processes of the machine.
class ProcessService {
public:
    virtual ~ProcessService() = default;

    // The ids of the processes running now, in the order the system lists them.
    virtual std::vector<ProcessId> processIds() = 0;

    // The full path of the executable a process runs; "" when it cannot be read, when the
    // executable has been deleted or replaced, or when the process has ended.
    virtual std::string executablePath(ProcessId pid) = 0;

    // Which version of which file a process runs (device, inode, length, modification and
    // change time, as the file system stamps a file): the running file itself, whatever name
    // started it, even after that name was deleted or renamed. Nothing when it cannot be read or
    // the process has ended.
    virtual std::optional<FileStamp> executableStamp(ProcessId pid) = 0;

    // The identity part of executableStamp.
    std::optional<FileIdentity> executableIdentity(ProcessId pid) {
        const auto stamp = executableStamp(pid);
        return stamp ? std::optional<FileIdentity>(stamp->identity()) : std::nullopt;
    }

    // The id of this program's own process.
    virtual ProcessId currentProcess() = 0;

    // Asks the system to end the process at once. False when refused or already gone.
    virtual bool terminate(ProcessId pid) = 0;
};

} // namespace trelin::platform
