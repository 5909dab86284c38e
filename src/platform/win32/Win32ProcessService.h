#pragma once

#include "platform/ProcessService.h"

namespace trelin::platform {

// ProcessService over the Tool Help snapshot and the process status library. A process's
// executable is the file name of its first module; paths in the system's internal forms
// ("\??\...", "\SystemRoot\...") are given as "". The stamp of the executable is the volume
// serial, file index, length and times of the file at the process's image path, the figures the
// file system service stamps files with. Termination waits up to two seconds for the
// process to end, so its executable can be deleted or moved right after.
class Win32ProcessService : public ProcessService {
public:
    std::vector<ProcessId> processIds() override;
    std::string executablePath(ProcessId pid) override;
    std::optional<FileStamp> executableStamp(ProcessId pid) override;
    ProcessId currentProcess() override;
    bool terminate(ProcessId pid) override;
};

} // namespace trelin::platform
