#include "session/ScanSession.h"

#include "session/DatabaseMessages.h"
#include "view/ReportLines.h"

namespace trelin::session {

ScanSession::ScanSession(view::AntivirusView& view, Setup setup)
    : m_files(setup.files), m_location(std::move(setup.database)),
      m_database(setup.files, m_location.path()), m_processes(setup.processes),
      m_engine(view, setup.files, m_database, m_processes, setup.quarantineFolder),
      m_actions(view, setup.files, m_processes, setup.quarantineFolder) {}

signatures::DatabaseProblem ScanSession::checkDatabase() {
    return m_location.judge(m_files, m_database);
}

ScanSession::DatabaseFault ScanSession::databaseFault() {
    using signatures::DatabaseProblem;
    switch (checkDatabase()) {
    case DatabaseProblem::None:
        return {};
    case DatabaseProblem::Missing: {
        std::string elsewhere;
        for (const auto& place : m_location.alsoSearched()) {
            elsewhere.append(elsewhere.empty() ? "juga dicari di " : ", ")
                .append(view::escapedPath(place));
        }
        return {"tidak ditemukan", elsewhere};
    }
    case DatabaseProblem::Hidden:
        return {"tidak ditemukan", ""};
    case DatabaseProblem::Unreadable:
        return {"tidak dapat dibaca", ""};
    case DatabaseProblem::Damaged:
        break;
    }
    const auto damage = m_database.damage();
    return {"rusak", damage ? describeDamage(*damage) : std::string()};
}

} // namespace trelin::session
