#pragma once

#include "platform/ProcessService.h"

namespace trelin::platform {

// ProcessService over /proc: every numeric entry is a process, /proc/<pid>/exe its executable.
// stat() follows that link to the running file itself, so its identity can be had where the
// link's text cannot: a path past PATH_MAX, a deleted or renamed executable.
class LinuxProcessService : public ProcessService {
public:
    std::vector<ProcessId> processIds() override;
    std::string executablePath(ProcessId pid) override;
    std::optional<FileStamp> executableStamp(ProcessId pid) override;
    ProcessId currentProcess() override;
    bool terminate(ProcessId pid) override;
};

} // namespace trelin::platform
