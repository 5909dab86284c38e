#include "response/ProcessTable.h"

namespace trelin::response {

ProcessTable::ProcessTable(platform::ProcessService& processes) : m_processes(processes) {}

void ProcessTable::snapshotProcesses() {
    m_processIds = m_processes.processIds();
    m_processPaths.clear();
    m_processStamps.clear();
    m_processPaths.reserve(m_processIds.size());
    m_processStamps.reserve(m_processIds.size());
    for (const auto pid : m_processIds) {
        m_processPaths.push_back(pathOfProcess(pid));
        m_processStamps.push_back(m_processes.executableStamp(pid));
    }
}

std::string ProcessTable::pathOfProcess(platform::ProcessId pid) {
    return m_processes.executablePath(pid);
}

void ProcessTable::killProcessesByPath(const std::string& path) {
    if (path.empty()) {
        return;
    }
    // Every process running the file, not only the first: a second instance would live on.
    const auto self = m_processes.currentProcess();
    for (std::size_t i = 0; i < m_processIds.size(); ++i) {
        if (m_processPaths[i] == path && m_processIds[i] != self) {
            m_processes.terminate(m_processIds[i]);
        }
    }
}

void ProcessTable::stopProgramsRunning(const std::string& path, const platform::FileStamp& file) {
    snapshotProcesses();
    if (file.inode == 0) {
        killProcessesByPath(path);
        return;
    }
    // The identity catches every name the file runs by (hard links, bind mounts, paths too long
    // to read back); the length and times tell the examined version from what the inode holds
    // now. A path tells neither, so it never stands in for an unreadable stamp.
    const auto self = m_processes.currentProcess();
    for (std::size_t i = 0; i < m_processIds.size(); ++i) {
        const auto& running = m_processStamps[i];
        const bool match = running && platform::sameVersion(file, *running);
        if (match && m_processIds[i] != self) {
            m_processes.terminate(m_processIds[i]);
        }
    }
}

} // namespace trelin::response
