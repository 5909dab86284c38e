#pragma once

#include "digeststore/DigestStore.h"
#include "engine/FileScanner.h"
#include "engine/FolderWalk.h"
#include "engine/MetadataWarmUp.h"
#include "engine/ScanResult.h"
#include "engine/ScanTarget.h"
#include "platform/FileSystem.h"
#include "signatures/SignatureDatabase.h"
#include "view/RunningProgramStopper.h"

#include <string>
#include <vector>

namespace trelin::engine {

// What a front end asks of the core: scan this folder. Two passes of the folder walk, one that
// counts the files and one that gives each to the file scanner, outside the quarantine folder's
// files. It runs on the caller's thread and lets the observer serve the user after every file,
// so the stop request comes in in the middle of a scan; what it finds it tells the observer as
// it goes and returns as a summary.
class ScanEngine {
public:
    ScanEngine(platform::FileSystem& files, signatures::SignatureDatabase& database,
               view::RunningProgramStopper& stopper, std::string quarantineFolder,
               const signatures::HashSignatures& hashes = signatures::noHashSignatures());
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    // Scans `folder` (absolute, as the folder dialog or the command line gives it): a counting
    // pass, then a scanning pass, until `stop` is requested. Not while a scan runs.
    ScanSummary scan(const std::string& folder, ScanObserver& observer, const StopToken& stop);
    // Scans each of `targets` (absolute) in turn, in one scan with one summary: a folder with
    // all its subfolders, a regular file alone (see ScanTarget), anything else an unreadable
    // entry with its reason. A target named twice is scanned twice.
    ScanSummary scan(const std::vector<std::string>& targets, ScanObserver& observer,
                     const StopToken& stop);
    // The same, leaving out what `scope` leaves out, counted as skipped.
    ScanSummary scan(const std::vector<std::string>& targets, const ScanScope& scope,
                     ScanObserver& observer, const StopToken& stop);

    // The scans from now on keep the digests of the files they read in `store` (nothing: none),
    // and take a file's digest from there, without reading it, when the store holds its version
    // on a file system whose identities are trusted; with `lookUp` false they read every file
    // and refresh the store. The store is only read while a scan runs. Not while a scan runs.
    void keepDigestsIn(digeststore::DigestStore* store, bool lookUp = true) {
        m_digestStore = store;
        m_lookUp = lookUp;
    }

    // Whether the scans from now on read the trees' folders and stamps ahead on helper threads
    // (MetadataWarmUp), as they do unless told; never while a scan runs.
    void warmUpMetadata(bool warmUp) { m_warmUpMetadata = warmUp; }

    // From the start of a scan until it returns, unwinding after a stop included.
    bool scanRunning() const { return m_scanRunning; }

private:
    class CountingPass;
    // One pass of the walk over a target that can be scanned.
    void walk(const ScanTarget& target, const std::optional<platform::FileIdentity>& quarantine,
              WalkVisitor& visitor, const ScanScope& scope);

    class ScanningPass;

    platform::FileSystem& m_files;
    signatures::SignatureDatabase& m_database;
    std::string m_quarantineFolder;
    FolderWalk m_walk;
    MetadataWarmUp m_warmUp;
    FileScanner m_scanner;
    digeststore::DigestStore* m_digestStore = nullptr;
    bool m_lookUp = true;
    bool m_warmUpMetadata = true;
    bool m_scanRunning = false;
};

} // namespace trelin::engine
