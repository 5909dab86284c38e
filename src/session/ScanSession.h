#pragma once

#include "digeststore/StoreFolder.h"
#include "engine/ScanEngine.h"
#include "history/RecordStore.h"
#include "history/ScanRecorder.h"
#include "platform/FileSystem.h"
#include "platform/ProcessService.h"
#include "response/ProcessTable.h"
#include "response/ResultListActions.h"
#include "session/ScanPresenter.h"
#include "signatures/DatabaseLocation.h"
#include "signatures/HashListFiles.h"
#include "signatures/SignatureDatabase.h"
#include "view/AntivirusView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trelin::session {

// Everything a scan needs behind one view: the signature database, the process table, the scan
// engine and the actions on the result list. The window and trelin-scan each build one over
// their own view, so they differ only in how they show things.
class ScanSession {
public:
    struct Setup {
        platform::FileSystem& files;
        platform::ProcessService& processes;
        signatures::DatabaseLocation database;
        std::string quarantineFolder; // without a trailing separator
        // The folder of the scan records (history::recordFolder()); none written when empty.
        std::string recordFolder = {};
        std::string program = {}; // the front end, as its record names it
        // Seconds since 1970-01-01 UTC, for the records; the system's clock without one.
        std::function<std::int64_t()> now = {};
    };

    ScanSession(view::AntivirusView& view, Setup setup);
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // What keeps the database from serving a scan; each front end words it for its user.
    signatures::DatabaseProblem checkDatabase();
    // What is wrong with the database now, for its user: a few words ("rusak"), and for a
    // damaged file what stops its reading and where; then, when the database serves, the same of
    // the first hash list left out (hashListFault). Empty words when all serve.
    struct DatabaseFault {
        std::string what;
        std::string detail;
        std::string path; // the file at fault
    };
    DatabaseFault databaseFault();

    // Reads the hash signatures and allow lists of `sources`, replacing those read before; not
    // while a scan runs. A file that cannot be used is left out whole, and told by
    // hashListFault().
    void loadHashLists(const signatures::HashListSources& sources);
    // The first hash list left out, for its user; empty words when none was.
    DatabaseFault hashListFault() const;
    // The hash list files in use.
    const std::vector<std::string>& hashListPaths() const { return m_hashListPaths; }
    const signatures::HashSignatures& hashSignatures() const { return m_hashSignatures; }
    const std::string& databasePath() const { return m_location.path(); }
    // Where the database is and which one was chosen (the shipped one or the user's).
    const signatures::DatabaseLocation& databaseLocation() const { return m_location; }
    // Serves the database of `location` from now on, or, while a scan runs, from its end: the
    // choice made again after an update installed or undone.
    void useDatabase(signatures::DatabaseLocation location);
    // The other places a missing database was looked for.
    const std::vector<std::string>& databaseAlsoSearched() const {
        return m_location.alsoSearched();
    }

    // From now on, scans keep the digests of the files they read in the user's digest store,
    // in `folder` (platform::userCacheFolder()), saved after each scan, and take a file's digest
    // from it instead of reading the file when it holds that very version (unless
    // `readEveryFile`: then every file is read, and the store refreshed). The words of what
    // keeps the store from serving, or of a damaged one set aside; empty when none. Not while a
    // scan runs.
    std::string useDigestStore(const std::string& folder, bool readEveryFile = false);
    // Why the last scan's digests were not saved, in words; empty when they were, or when no
    // store is used.
    const std::string& digestStoreSaving() const { return m_storeSaving; }

    // Scans `folder`, shown in the view as it goes; nothing while a scan runs (a stopped one
    // unwinding included). The summary of the scan.
    const engine::ScanSummary& scan(const std::string& folder);
    // Scans each of `targets` in turn (folders, single files; see engine::ScanTarget) in one
    // scan: one result list, one summary over all.
    const engine::ScanSummary& scan(const std::vector<std::string>& targets);
    // The same, leaving out what `scope` leaves out (counted as skipped).
    const engine::ScanSummary& scan(const std::vector<std::string>& targets,
                                    const engine::ScanScope& scope);
    // The press of Stop (or Ctrl-C): the scan unwinds at its next file or folder. Nothing
    // unless a scan runs and has not been asked to stop already.
    void requestStop();
    void elapsedClockTick() { m_presenter.elapsedClockTick(); }
    void bannerTick() { m_presenter.bannerTick(); }
    bool scanRunning() const { return m_engine.scanRunning(); }
    // What the last scan came to.
    const engine::ScanSummary& lastScan() const { return m_lastScan; }

    // The last scan's record, as written to its file (and kept whole without one), with the
    // actions on its rows since.
    const history::ScanRecord& lastRecord() const { return m_recorder.record(); }
    // The last scan's record file; empty when none was written.
    std::string lastRecordId() const { return m_recorder.id(); }
    // Why the last scan has no record file, or why a line could not be written to it:
    // RecordProblem::None when it was written whole (or records are not kept).
    history::RecordFolderProblem recordFolderProblem() const { return m_recordProblem; }
    bool recordWriteFailed() const { return m_recorder.writeFailed(); }
    // Where every line of the record goes too, from the next scan on (trelin-scan --json).
    void setLineSink(history::LineSink sink) { m_lineSink = std::move(sink); }
    const std::string& recordFolder() const { return m_recordFolder; }

    // Deletes or quarantines every listed file, until `stopRequested` says otherwise, and says
    // in the status line what became of them; the last scan's record gets what became of each.
    response::ActionReport act(response::Action action,
                               const std::function<bool()>& stopRequested = {});

    const std::string& quarantineFolder() const { return m_actions.quarantineFolder(); }
    engine::ScanEngine& engine() { return m_engine; }
    signatures::SignatureDatabase& database() { return m_database; }
    response::ProcessTable& processTable() { return m_processes; }

private:
    // A new record for a scan of `targets`, its first line written.
    void startRecord(const std::vector<std::string>& targets);

    platform::FileSystem& m_files;
    signatures::DatabaseLocation m_location;
    signatures::SignatureDatabase m_database;
    // The location useDatabase was handed while a scan ran.
    std::optional<signatures::DatabaseLocation> m_nextLocation;
    // Replaced in place by loadHashLists: the engine holds on to it.
    signatures::HashSignatures m_hashSignatures;
    std::vector<std::string> m_hashListPaths;
    std::vector<signatures::HashListFault> m_hashListFaults;
    response::ProcessTable m_processes;
    engine::ScanEngine m_engine;
    ScanPresenter m_presenter;
    engine::StopToken m_stop;
    // The digest store, when one is used.
    std::unique_ptr<digeststore::StoreFolder> m_storeFolder;
    std::optional<digeststore::DigestStore> m_store;
    std::string m_storeFile;
    std::string m_storeSaving;
    engine::ScanSummary m_lastScan;
    response::ResultListActions m_actions;
    platform::ProcessService& m_processService;
    std::string m_recordFolder;
    std::string m_program;
    std::function<std::int64_t()> m_now;
    history::LineSink m_lineSink;
    history::ScanRecorder m_recorder{nullptr};
    history::RecordFolderProblem m_recordProblem = history::RecordFolderProblem::None;
};

} // namespace trelin::session
