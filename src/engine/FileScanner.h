#pragma once

#include "engine/Detectors.h"
#include "engine/FileDigest.h"
#include "engine/ReadAhead.h"
#include "engine/ScanResult.h"
#include "engine/StoredDigests.h"
#include "platform/FileSystem.h"
#include "platform/ReadFailure.h"

#include <optional>
#include <string_view>
#include <vector>

namespace trelin::engine {

// What became of one file the scanner was given.
struct FileVerdict {
    bool detected = false;                        // a detector listed it, or a member of it
    std::optional<platform::ReadFailure> failure; // it could not be read
    std::uint64_t rows = 0;                       // the rows listed: one, or one per member
    std::uint64_t members = 0;                    // members examined, when it is an archive
    // Where an archive (it, or one inside it) was not read to its end, and why.
    std::optional<view::UnreadableEntry> archiveStop;
};

// Reads and judges the files of a scan, folder by folder as the walk meets them: what each is
// given to (its DetectorPlan), its digest, and the detectors the plan names. The files of a
// folder that allows it are read ahead on helper threads (ReadAhead); all else happens on the
// caller's thread, in order.
class FileScanner {
public:
    FileScanner(signatures::SignatureDatabase& database, view::RunningProgramStopper& stopper,
                const signatures::HashSignatures& hashes = signatures::noHashSignatures());
    FileScanner(const FileScanner&) = delete;
    FileScanner& operator=(const FileScanner&) = delete;

    // Where the rows go, for the scan that runs.
    void reportTo(ScanObserver& observer) { m_detectors.reportTo(observer); }

    // The files of `folder` come next, in the order of `entries`; both stay where they are until
    // leaveFolder(). True when they are read ahead.
    bool enterFolder(platform::OpenFolder& folder, const platform::FolderListing& entries);
    void leaveFolder();
    // Queues the files of a folder whose files come after those queued before, where the folder
    // allows it; both stay where they are until it is entered and left, or dropQueued().
    void queueAhead(platform::OpenFolder& folder, const platform::FolderListing& entries);
    // Forgets what was queued ahead and waits until no helper reads it.
    void dropQueued();

    // From here until finishStore(), files are looked up in `store` (unless `lookUp` is false)
    // and what is read is kept for it (StoreUse::begin); between folders, no file being read.
    void beginStore(const digeststore::DigestStore& store, bool lookUp,
                    std::int64_t changeTimeFloor) {
        m_store.begin(store, lookUp, m_digester.hashSignatures(), changeTimeFloor);
    }
    void finishStore(digeststore::DigestStore& store, digeststore::Day today) {
        m_store.finish(store, today);
    }

    // The digest of the next file of the folder entered, `entry`: read ahead, or now.
    FileDigest digest(platform::OpenFolder& folder, platform::FolderListing::Entry entry);
    // Gives a digested file to the detectors of its plan. The file is the entry `name` of
    // `path` (with the separator).
    FileVerdict judge(std::string_view path, std::string_view name, const FileDigest& digest);

private:
    // The detectors of the digest's plan, the first that lists it ending the round.
    bool judgeOne(std::string_view path, std::string_view name, const FileDigest& digest);

    StoreUse m_store;        // shared by every digester
    FileDigester m_digester; // the caller's thread's own
    Detectors m_detectors;
    ReadAhead m_readAhead{m_digester};
    std::optional<ReadAhead::InFolder> m_readingAhead; // for the folder entered, when it is
};

} // namespace trelin::engine
