#include "session/ScanSession.h"

namespace trelin::session {

ScanSession::ScanSession(view::AntivirusView& view, Setup setup)
    : m_files(setup.files), m_location(std::move(setup.database)),
      m_database(setup.files, m_location.path()), m_processes(setup.processes),
      m_engine(view, setup.files, m_database, m_processes, setup.quarantineFolder),
      m_actions(view, setup.files, m_processes, setup.quarantineFolder) {}

signatures::DatabaseProblem ScanSession::checkDatabase() {
    return m_location.judge(m_files, m_database);
}

} // namespace trelin::session
