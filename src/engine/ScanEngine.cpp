#include "engine/ScanEngine.h"

#include "digeststore/StoreFolder.h"
#include "platform/FileClock.h"

#include <chrono>

namespace trelin::engine {

// The first pass: every file met is counted, none is read.
class ScanEngine::CountingPass final : public WalkVisitor {
public:
    CountingPass(ScanObserver& observer, const StopToken& stop)
        : m_observer(observer), m_stop(stop) {}

    bool stopRequested() const override { return m_stop.requested(); }
    void file(const WalkedFile&) override { ++m_files; }
    void yield() override { m_observer.yield(); }

    std::uint64_t files() const { return m_files; }

private:
    ScanObserver& m_observer;
    const StopToken& m_stop;
    std::uint64_t m_files = 0;
};

// The second pass: each file met is examined (outside the quarantine folder, read and judged),
// and what could not be looked into is noted. The counting pass meets the same folders, so each
// unreadable one is reported once, by this pass.
class ScanEngine::ScanningPass final : public WalkVisitor {
public:
    ScanningPass(FileScanner& scanner, ScanObserver& observer, const StopToken& stop,
                 ScanSummary& summary)
        : m_scanner(scanner), m_observer(observer), m_stop(stop), m_summary(summary) {}

    bool stopRequested() const override { return m_stop.requested(); }

    bool enteringFiles(platform::OpenFolder& folder, const platform::FolderListing& entries,
                       bool inQuarantine) override {
        return !inQuarantine && m_scanner.enterFolder(folder, entries);
    }
    void filesDone() override { m_scanner.leaveFolder(); }
    void listedAhead(platform::OpenFolder& folder,
                     const platform::FolderListing& entries) override {
        m_scanner.queueAhead(folder, entries);
    }
    void droppingListedAhead() override { m_scanner.dropQueued(); }

    void file(const WalkedFile& file) override {
        // A file in the quarantine folder is never read.
        std::optional<FileDigest> digest;
        if (!file.inQuarantine) {
            digest = m_scanner.digest(file.openFolder, file.entry);
        }
        m_observer.examining(file.folder, file.folderCharacters, file.entry.name);
        if (digest) {
            const FileVerdict verdict = m_scanner.judge(file.folder, file.entry.name, *digest);
            if (verdict.failure) {
                std::string path;
                path.reserve(file.folder.size() + file.entry.name.size());
                unreadable(path.append(file.folder).append(file.entry.name), *verdict.failure);
            }
            // An archive not read to its end was not examined whole: never clean.
            if (verdict.archiveStop) {
                m_summary.unreadable.push_back(*verdict.archiveStop);
                m_observer.unreadable(m_summary.unreadable.back());
            }
            m_summary.found += verdict.rows;
            m_summary.membersExamined += verdict.members;
        }
        m_observer.examined(++m_summary.examined, m_summary.counted);
    }

    void unreadable(std::string path, const platform::ReadFailure& failure) override {
        if (failure.kind == platform::ReadFailure::Kind::Gone) {
            return; // removed since it was listed: nothing is left to scan
        }
        m_summary.unreadable.push_back({std::move(path), platform::describe(failure)});
        m_observer.unreadable(m_summary.unreadable.back());
    }

    void skipped() override { ++m_summary.skipped; }
    void yield() override { m_observer.yield(); }

private:
    FileScanner& m_scanner;
    ScanObserver& m_observer;
    const StopToken& m_stop;
    ScanSummary& m_summary;
};

ScanEngine::ScanEngine(platform::FileSystem& files, signatures::SignatureDatabase& database,
                       view::RunningProgramStopper& stopper, std::string quarantineFolder,
                       const signatures::HashSignatures& hashes)
    : m_files(files), m_database(database), m_quarantineFolder(std::move(quarantineFolder)),
      m_walk(files, m_quarantineFolder), m_warmUp(files), m_scanner(database, stopper, hashes) {}

ScanSummary ScanEngine::scan(const std::string& folder, ScanObserver& observer,
                             const StopToken& stop) {
    return scan(std::vector<std::string>{folder}, observer, stop);
}

void ScanEngine::walk(const ScanTarget& target,
                      const std::optional<platform::FileIdentity>& quarantine, WalkVisitor& visitor,
                      const ScanScope& scope) {
    if (target.kind == ScanTarget::Kind::Folder && scope.filesOnly) {
        visitor.skipped(); // a list of files names a folder: the list names what it holds
    } else if (target.kind == ScanTarget::Kind::Folder) {
        m_walk.walk(target.path, quarantine, visitor, scope);
    } else if (target.kind == ScanTarget::Kind::File) {
        m_walk.walkFile(target.folder, target.name, quarantine, visitor, scope);
    } else if (target.kind == ScanTarget::Kind::Other && scope.filesOnly) {
        m_walk.walkFile(target.folder, target.name, quarantine, visitor, scope,
                        platform::EntryKind::Other);
    }
}

ScanSummary ScanEngine::scan(const std::vector<std::string>& targets, ScanObserver& observer,
                             const StopToken& stop) {
    return scan(targets, ScanScope{}, observer, stop);
}

ScanSummary ScanEngine::scan(const std::vector<std::string>& targets, const ScanScope& scope,
                             ScanObserver& observer, const StopToken& stop) {
    const auto started = std::chrono::steady_clock::now();
    m_scanRunning = true;
    m_scanner.reportTo(observer);
    ScanSummary summary;
    summary.targets = targets;
    if (!targets.empty()) {
        summary.folder = targets.front();
    }
    const auto lookupsFailedBefore = m_database.failedLookups();
    // What each target is, looked at once: both passes take it the same way.
    std::vector<ScanTarget> named;
    named.reserve(targets.size());
    for (const auto& target : targets) {
        named.push_back(scanTarget(m_files, target));
    }
    // A file changed from now on may keep its stamp through another change: not kept.
    const std::int64_t changeTimeFloor = platform::changeTimeFloorNow();

    // Where the trees' folders and stamps are still on disk, they are read on several threads
    // ahead of both passes, so neither waits for them one at a time.
    std::vector<std::string> folders;
    for (const auto& target : named) {
        if (m_warmUpMetadata && target.kind == ScanTarget::Kind::Folder && !scope.filesOnly) {
            folders.push_back(target.path);
        }
    }
    m_warmUp.start(folders, scope);

    CountingPass counting(observer, stop);
    for (const auto& target : named) {
        walk(target, std::nullopt, counting, scope);
    }
    m_walk.closeLoneFolder();
    observer.yield();
    summary.counted = counting.files();
    observer.counted(summary.counted);

    // Only the quarantine the actions would accept is skipped, known by its identity: a folder
    // of that name that is not it (another user's, a link) is scanned like any other.
    ScanningPass scanning(m_scanner, observer, stop, summary);
    if (m_digestStore != nullptr) {
        m_scanner.beginStore(*m_digestStore, m_lookUp, changeTimeFloor);
    }
    const auto quarantine = m_files.ownFolderIdentity(m_quarantineFolder);
    for (const auto& target : named) {
        if (stop.requested()) {
            break;
        }
        if (target.kind == ScanTarget::Kind::Unusable ||
            (target.kind == ScanTarget::Kind::Other && !scope.filesOnly)) {
            // Named by the user: one that is missing is told too, never passed over.
            summary.unreadable.push_back({target.path, target.reason});
            observer.unreadable(summary.unreadable.back());
            continue;
        }
        walk(target, quarantine, scanning, scope);
    }
    m_walk.closeLoneFolder();
    m_warmUp.stop();
    if (m_digestStore != nullptr) {
        m_scanner.finishStore(*m_digestStore, digeststore::today());
    }
    observer.yield();

    // "Stopped" exactly when the user asked for it: a file that vanished between the passes
    // leaves fewer examined than counted, yet the scan is complete.
    summary.stopped = stop.requested();
    summary.failedLookups = m_database.failedLookups() - lookupsFailedBefore;
    summary.elapsed = std::chrono::steady_clock::now() - started;
    m_scanRunning = false;
    return summary;
}

} // namespace trelin::engine
