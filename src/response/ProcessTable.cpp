#include "response/ProcessTable.h"

namespace trelin::response {

ProcessTable::ProcessTable(platform::ProcessService& processes) : m_processes(processes) {}

void ProcessTable::SnapshotProcesses() {
    m_ProcessIds = m_processes.processIds();
    m_ProcessPaths.clear();
    m_ProcessIdentities.clear();
    m_ProcessPaths.reserve(m_ProcessIds.size());
    m_ProcessIdentities.reserve(m_ProcessIds.size());
    for (const auto pid : m_ProcessIds) {
        m_ProcessPaths.push_back(PathByPID(pid));
        m_ProcessIdentities.push_back(m_processes.executableIdentity(pid));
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

void ProcessTable::stopProgramsRunning(const std::string& path,
                                       const platform::FileIdentity& file) {
    SnapshotProcesses();
    if (file.inode == 0) {
        KillProcessByPath(path);
        return;
    }
    // The identity catches every name the file runs by (hard links, bind mounts, paths too long
    // to read back); the path serves only where the identity could not be read.
    const auto self = m_processes.currentProcess();
    for (std::size_t i = 0; i < m_ProcessIds.size(); ++i) {
        const auto& running = m_ProcessIdentities[i];
        const bool match = running ? *running == file : !path.empty() && m_ProcessPaths[i] == path;
        if (match && m_ProcessIds[i] != self) {
            m_processes.terminate(m_ProcessIds[i]);
        }
    }
}

} // namespace trelin::response
