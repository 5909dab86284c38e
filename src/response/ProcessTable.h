#pragma once

#include "platform/ProcessService.h"
#include "view/RunningProgramStopper.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace trelin::response {

// The running processes with the executable each one runs (its path and, where it can be read,
// the stamp of the running file), refilled before every use, and the termination of the
// programs whose executable is a given file. The table has no fixed size. This program's own
// process is never terminated: a copy of the scanner found infected must still finish its
// summary and its actions.
class ProcessTable : public view::RunningProgramStopper {
public:
    explicit ProcessTable(platform::ProcessService& processes);

    // Rebuilds the table from the processes running now, in the order the system lists them.
    void snapshotProcesses();

    // The full path of the executable a process runs, or "" when it cannot be read.
    std::string pathOfProcess(platform::ProcessId pid);

    // Terminates every process in the table whose executable path equals `path` exactly,
    // letter case included. An entry with the path "" never matches. Refusals are silent.
    void killProcessesByPath(const std::string& path);

    // Terminates every process running the version `file` of a file, by whatever name it was
    // started: its executable's device, inode, length, modification and change time all match
    // (platform::sameVersion). A program started from the file rewritten in place, or from a new
    // file that took a deleted one's inode, runs on, and so does one whose executable cannot be
    // stamped. A default stamp (inode 0) matches by exact path alone.
    void stopProgramsRunning(const std::string& path, const platform::FileStamp& file) override;

    std::size_t processCount() const { return m_processIds.size(); }
    const std::vector<platform::ProcessId>& processIds() const { return m_processIds; }
    const std::vector<std::string>& processPaths() const { return m_processPaths; }
    // Beside each id: the stamp of the file the process runs, nothing where it is unreadable.
    const std::vector<std::optional<platform::FileStamp>>& processStamps() const {
        return m_processStamps;
    }

private:
    platform::ProcessService& m_processes;
    std::vector<platform::ProcessId> m_processIds;
    std::vector<std::string> m_processPaths;
    std::vector<std::optional<platform::FileStamp>> m_processStamps;
};

} // namespace trelin::response
