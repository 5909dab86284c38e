#include "response/ProcessTable.h"

namespace trelin::response {

ProcessTable::ProcessTable(platform::ProcessService& processes) : m_processes(processes) {}

void ProcessTable::SnapshotProcesses() {
    m_ProcessIds = m_processes.processIds();
    m_ProcessPaths.clear();
    m_ProcessPaths.reserve(m_ProcessIds.size());
    for (const auto pid : m_ProcessIds) {
        m_ProcessPaths.push_back(PathByPID(pid));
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
    for (std::size_t i = 0; i < m_ProcessIds.size(); ++i) {
        if (m_ProcessPaths[i] == path) {
            m_processes.terminate(m_ProcessIds[i]);
        }
    }
}

void ProcessTable::stopProgramsRunning(const std::string& path, const platform::FileIdentity&) {
    SnapshotProcesses();
    KillProcessByPath(path);
}

} // namespace trelin::response
