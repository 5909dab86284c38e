#pragma once

#include "platform/ProcessService.h"
#include "view/RunningProgramStopper.h"

#include <cstddef>
#include <string>
#include <vector>

namespace trelin::response {

// The running processes with the executable each one runs, refilled before every use, and the
// termination of the programs whose executable is a given file. The table has no fixed size.
class ProcessTable : public view::RunningProgramStopper {
public:
    explicit ProcessTable(platform::ProcessService& processes);

    // Rebuilds the table from the processes running now, in the order the system lists them.
    void SnapshotProcesses();

    // The full path of the executable a process runs, or "" when it cannot be read.
    std::string PathByPID(platform::ProcessId pid);

    // Terminates every process in the table whose executable path equals `path` exactly,
    // letter case included. An entry with the path "" never matches. Refusals are silent.
    void KillProcessByPath(const std::string& path);

    void stopProgramsRunning(const std::string& path, const platform::FileIdentity& file) override;

    std::size_t ProcessCount() const { return m_ProcessIds.size(); }
    const std::vector<platform::ProcessId>& ProcessIds() const { return m_ProcessIds; }
    const std::vector<std::string>& ProcessPaths() const { return m_ProcessPaths; }

private:
    platform::ProcessService& m_processes;
    std::vector<platform::ProcessId> m_ProcessIds;
    std::vector<std::string> m_ProcessPaths;
};

} // namespace trelin::response
