#pragma once

#include <cstdint>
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

    // Asks the system to end the process at once. False when refused or already gone.
    virtual bool terminate(ProcessId pid) = 0;
};

} // namespace trelin::platform
