#pragma once

#include "platform/ProcessService.h"

namespace trelin::platform {

// ProcessService over /proc: every numeric entry is a process, /proc/<pid>/exe its executable.
class LinuxProcessService : public ProcessService {
public:
    std::vector<ProcessId> processIds() override;
    std::string executablePath(ProcessId pid) override;
    bool terminate(ProcessId pid) override;
};

} // namespace trelin::platform
