#include "response/ProcessTable.h"

namespace trelin::response {

ProcessTable::ProcessTable(platform::ProcessService& processes) : m_processes(processes) {}

void ProcessTable::SnapshotProcesses() {
    m_ProcessIds = m_processes.processIds();
    m_ProcessPaths.clear();
    m_ProcessStamps.clear();
    m_ProcessPaths.reserve(m_ProcessIds.size());
    m_ProcessStamps.reserve(m_ProcessIds.size());
    for (const auto pid : m_ProcessIds) {
        m_ProcessPaths.push_back(PathByPID(pid));
        m_ProcessStamps.push_back(m_processes.executableStamp(pid));
    }
}

std::string ProcessTable::PathByPID(platform::ProcessId pid) {
    return m_processes.executablePath(pid);
}

void ProcessTable::KillProcessByPath(const std::string& path) {
    if (path.empty()) {
        return;
    }
    // Every process running the file, not only the first: a second instance would live on.
    const auto self = m_processes.currentProcess();
    for (std::size_t i = 0; i < m_ProcessIds.size(); ++i) {
        if (m_ProcessPaths[i] == path && m_ProcessIds[i] != self) {
            m_processes.terminate(m_ProcessIds[i]);
        }
    }
}

void ProcessTable::stopProgramsRunning(const std::string& path, const platform::FileStamp& file) {
    SnapshotProcesses();
    if (file.inode == 0) {
        KillProcessByPath(path);
        return;
    }
    // The identity catches every name the file runs by (hard links, bind mounts, paths too long
    // to read back); the length and times tell the examined version from what the inode holds
    // now. A path tells neither, so it never stands in for an unreadable stamp.
    const auto self = m_processes.currentProcess();
    for (std::size_t i = 0; i < m_ProcessIds.size(); ++i) {
        const auto& running = m_ProcessStamps[i];
        const bool match = running && platform::sameVersion(file, *running);
        if (match && m_ProcessIds[i] != self) {
            m_processes.terminate(m_ProcessIds[i]);
        }
    }
}

} // namespace trelin::response
