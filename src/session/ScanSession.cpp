/*
 * Ties the database, engine, presenter, record and digest store into one scan at a time. scan()
 * clears the stop token, starts a record, lets the presenter run the engine, then closes the
 * record, saves the digests and applies a database change that arrived meanwhile. The engine's
 * scanRunning() is the shared gate: calls that would change what a running scan uses are postponed
 * or ignored. Actions on the result list go to the record of the latest scan.
 */
#include "session/ScanSession.h"

#include "engine/StoredDigests.h"
#include "platform/Paths.h"
#include "session/DatabaseMessages.h"
#include "session/DigestStoreMessages.h"
#include "session/ScanMessages.h"
#include "view/ReportLines.h"

#include <chrono>

namespace trelin::session {

namespace {

std::int64_t systemNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Members are built in the order the header declares them, so m_location, m_database,
// m_hashSignatures and m_processes have to stay declared before m_engine, which is built from the
// last three. setup.quarantineFolder is not moved because both the engine and the list actions are
// given it.
ScanSession::ScanSession(view::AntivirusView& view, Setup setup)
    : m_files(setup.files), m_location(std::move(setup.database)),
      m_database(setup.files, m_location), m_processes(setup.processes),
      m_engine(setup.files, m_database, m_processes, setup.quarantineFolder, m_hashSignatures),
      m_presenter(view), m_actions(view, setup.files, m_processes, setup.quarantineFolder),
      m_processService(setup.processes), m_recordFolder(std::move(setup.recordFolder)),
      m_program(std::move(setup.program)),
      m_now(setup.now ? std::move(setup.now) : std::function<std::int64_t()>(systemNow)) {}

const engine::ScanSummary& ScanSession::scan(const std::string& folder) {
    return scan(std::vector<std::string>{folder});
}

const engine::ScanSummary& ScanSession::scan(const std::vector<std::string>& targets) {
    return scan(targets, engine::ScanScope{});
}

// A call during a scan changes nothing and returns the summary already held. The reference is to
// m_lastScan, so the next scan overwrites what a caller still holds by reference.
const engine::ScanSummary& ScanSession::scan(const std::vector<std::string>& targets,
                                             const engine::ScanScope& scope) {
    if (!m_engine.scanRunning()) {
        // A request left from an earlier stopped scan would otherwise still be set when this one
        // begins.
        m_stop.clear();
        startRecord(targets);
        m_lastScan = m_presenter.present(m_engine, targets, m_stop, &m_recorder, scope);
        m_recorder.finished(history::endOf(m_lastScan, m_now(), outcomeText(m_lastScan)));
        // Digests are saved after a stopped scan too, and m_storeSaving is replaced each time, so
        // it tells of the latest save.
        if (m_store) {
            m_storeSaving = storeSavingWarning(m_storeFolder->save(*m_store, digeststore::today()),
                                               m_storeFile);
        }
        if (m_nextLocation) {
            // Moved out and reset before useDatabase() runs, as that call may itself fill
            // m_nextLocation; a reset afterwards would lose what it put there.
            auto location = std::move(*m_nextLocation);
            m_nextLocation.reset();
            useDatabase(std::move(location));
        }
    }
    return m_lastScan;
}

void ScanSession::startRecord(const std::vector<std::string>& targets) {
    std::unique_ptr<history::RecordFile> file;
    m_recordProblem = history::RecordFolderProblem::None;
    // Read once, so the record's file and its first entry carry the same time.
    const std::int64_t now = m_now();
    if (!m_recordFolder.empty()) {
        // Opened again for every scan: a folder swapped meanwhile is checked anew.
        history::RecordStore store(m_files, m_recordFolder);
        m_recordProblem = store.open();
        if (m_recordProblem == history::RecordFolderProblem::None) {
            file = store.create(now, m_processService.currentProcess());
            if (!file) {
                m_recordProblem = history::RecordFolderProblem::Unusable;
            }
        }
    }
    // The recorder is replaced even when no file could be made: file is then null, and the record
    // is kept in memory and still reaches the line sink.
    m_recorder = history::ScanRecorder(std::move(file), m_lineSink);
    const auto* index = m_database.currentIndex();
    history::ScanStart start{now,
                             targets.empty() ? std::string() : targets.front(),
                             {},
                             m_program,
                             m_location.path(),
                             index != nullptr ? index->version() : 0};
    // For targets A, B and C the record starts with A and lists B and C as moreTargets; a single
    // target leaves that list empty.
    if (targets.size() > 1) {
        start.moreTargets.assign(targets.begin() + 1, targets.end());
    }
    m_recorder.started(start);
}

std::string ScanSession::useDigestStore(const std::string& folder, bool readEveryFile) {
    if (m_engine.scanRunning()) {
        return {};
    }
    // The engine lets go of the store before m_store is reset, since it was given a pointer into
    // it. Every early return below therefore leaves scans running without a store, and scan() then
    // saves nothing.
    m_engine.keepDigestsIn(nullptr);
    m_store.reset();
    m_storeFolder.reset();
    auto opening = digeststore::openStoreFolder(m_files, folder);
    if (!opening.folder) {
        return storeFolderWarning(opening.problem, folder);
    }
    m_storeFile = platform::withTrailingSeparator(folder) + digeststore::StoreFileName;
    auto loaded = opening.folder->load(engine::storedTablesVersion());
    std::string warning = storeLoadWarning(loaded.note, m_storeFile);
    if (loaded.note == digeststore::StoreLoadNote::DamagedLeft) {
        return warning; // not to be trusted, nor written over
    }
    m_storeFolder = std::move(opening.folder);
    // The store has to be in its final place before its address goes to the engine; the pointer
    // holds until m_store is next reset or refilled.
    m_store.emplace(std::move(loaded.store));
    m_engine.keepDigestsIn(&*m_store, !readEveryFile);
    return warning;
}

// During a scan the location only waits, and a later call replaces an earlier one, so the last
// choice wins. Until it is applied, databasePath() and databaseLocation() still give the old one.
void ScanSession::useDatabase(signatures::DatabaseLocation location) {
    if (m_engine.scanRunning()) {
        m_nextLocation = std::move(location);
        return;
    }
    m_location = location;
    m_database.moveTo(std::move(location));
}

void ScanSession::requestStop() {
    if (m_engine.scanRunning() && !m_stop.requested()) {
        m_stop.request();
        m_presenter.stopRequested();
    }
}

// The record takes the report under the latest scan, because the recorder is replaced only when
// another scan starts.
response::ActionReport ScanSession::act(response::Action action,
                                        const std::function<bool()>& stopRequested) {
    auto report = m_actions.apply(action, stopRequested);
    m_recorder.acted(report, m_now());
    m_presenter.acted(report);
    return report;
}

signatures::DatabaseProblem ScanSession::checkDatabase() {
    return m_location.judge(m_files, m_database);
}

void ScanSession::loadHashLists(const signatures::HashListSources& sources) {
    if (m_engine.scanRunning()) {
        return;
    }
    auto loaded = sources.load(m_files);
    m_hashSignatures = std::move(loaded.signatures);
    m_hashListPaths = std::move(loaded.paths);
    m_hashListFaults = std::move(loaded.faults);
}

ScanSession::DatabaseFault ScanSession::hashListFault() const {
    if (m_hashListFaults.empty()) {
        return {};
    }
    const auto& fault = m_hashListFaults.front();
    return {hashListProblem(fault.damage), describeDamage(fault.damage), fault.path};
}

// A database problem comes before any hash list fault, so a list left out is told only once the
// database itself serves.
ScanSession::DatabaseFault ScanSession::databaseFault() {
    using signatures::DatabaseProblem;
    const std::string& path = m_location.path();
    switch (checkDatabase()) {
    case DatabaseProblem::None:
        return hashListFault();
    case DatabaseProblem::Missing: {
        // Places A and B become "juga dicari di A, B"; with no other place searched the detail
        // stays empty.
        std::string elsewhere;
        for (const auto& place : m_location.alsoSearched()) {
            elsewhere.append(elsewhere.empty() ? "juga dicari di " : ", ")
                .append(view::escapedPath(place));
        }
        return {"tidak ditemukan", elsewhere, path};
    }
    case DatabaseProblem::Hidden:
        return {"tidak ditemukan", "", path};
    case DatabaseProblem::Unreadable:
        return {"tidak dapat dibaca", "", path};
    case DatabaseProblem::Damaged:
        break;
    }
    const auto damage = m_database.damage();
    return {"rusak", damage ? describeDamage(*damage) : std::string(), path};
}

} // namespace trelin::session
