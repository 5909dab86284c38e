#pragma once

#include "platform/FileSystem.h"
#include "response/QuarantineRecords.h"
#include "view/AntivirusView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trelin::response {

// Permission bits of a file in the quarantine: it can be read, never run.
inline constexpr unsigned QuarantinedFileMode = 0600;
// Permission bits of the quarantine folder, and of folders a restore makes again: the user's
// alone.
inline constexpr unsigned QuarantineFolderMode = 0700;

// A file in the quarantine folder: its record, or, for a file that came without one (an
// earlier version's), its name and size alone.
struct QuarantineEntry {
    QuarantineRecord record;
    bool originKnown = false;
    platform::FileStamp stamp; // the file in the quarantine as it was listed
};

// Why a call of the store failed as a whole.
struct QuarantineProblem {
    enum class Kind : std::uint8_t {
        None,
        FolderNotOpened,   // the folder cannot be made or opened as the user's own
        FolderNotListed,   // its entries cannot be listed
        FolderNotLocked,   // its lock cannot be taken
        RecordsUnreadable, // the record file cannot be read, or is none this program may rewrite
    };
    Kind kind = Kind::None;
    std::string path; // the folder; the record file for RecordsUnreadable

    friend bool operator==(const QuarantineProblem&, const QuarantineProblem&) = default;
};

// What became of one quarantined file that was to be restored or deleted.
struct QuarantineOutcome {
    enum class Kind : std::uint8_t {
        Restored,       // at `target`
        RestoredBeside, // `target` was taken: at `destination`, beside it
        Purged,         // deleted for good (or already gone when the delete came)
        Unavailable,    // the quarantine cannot be changed; `problem` says why
        NotQuarantined, // no quarantined file has the name
        OriginUnknown,  // no record says where it came from, and no folder was given
        FolderNotMade,  // the folder `folder` of its target is missing and cannot be made
        Changed,        // it changed since it was listed: it stays in the quarantine
        NotRestored,    // the move to `target` failed: it stays in the quarantine
        NotPurged,      // it cannot be deleted: it stays in the quarantine
    };
    Kind kind = Kind::Unavailable;
    std::string name;          // its name in the quarantine
    std::string target;        // where a restore was to put it
    std::string destination;   // Restored, RestoredBeside: where it is now
    std::string folder;        // FolderNotMade: the folder; a restore: the first one made again
    QuarantineProblem problem; // Unavailable

    bool done() const {
        return kind == Kind::Restored || kind == Kind::RestoredBeside || kind == Kind::Purged;
    }
    friend bool operator==(const QuarantineOutcome&, const QuarantineOutcome&) = default;
};

// A line of the record file that no action uses: it stays as it is, and the user is told.
struct RecordLineProblem {
    enum class Kind : std::uint8_t {
        Unreadable,        // no record this program can read
        NotQuarantineName, // the name it records, `text`, is no quarantined file's
        OriginNotFullPath, // the origin it records, `text`, is not the full path of a file
        NameRecordedTwice, // its name, `text`, has a record on line `firstLine` already
    };
    std::size_t line = 0; // its number in the file (the header is 1)
    Kind kind = Kind::Unreadable;
    std::string text;          // the recorded bytes the problem is with
    std::size_t firstLine = 0; // NameRecordedTwice

    friend bool operator==(const RecordLineProblem&, const RecordLineProblem&) = default;
};

// The quarantine folder and its record file. Every file it takes gets a record before it is
// moved in, and loses it only after it has left, so a crash at any moment leaves each file in
// its place or in the quarantine with its record. Each change (a file taken, restored or
// deleted) reads the record file, changes it and writes it under the folder's lock, so copies
// of the program working at once never lose each other's records; a change also drops the
// records whose file is verifiably gone, and nothing else: a line it cannot read stays byte for
// byte. Reading the quarantine writes nothing. The record file is never changed in place (a
// new one is flushed and renamed over it). The folder is opened as the program's own (a real
// folder of the user's, mode 0700) on first use and held open.
class QuarantineStore {
public:
    // The clock gives the quarantine time of new records in seconds since 1970; without one,
    // the system's.
    using Clock = std::function<std::int64_t()>;
    QuarantineStore(platform::FileSystem& files, std::string folder, Clock clock = {});
    ~QuarantineStore();
    QuarantineStore(const QuarantineStore&) = delete;
    QuarantineStore& operator=(const QuarantineStore&) = delete;

    // Opens the folder, making it when missing, and checks that its record file is one this
    // program can keep; what keeps it from serving, or None. Unusable for a record file it
    // cannot keep, which problem() then names.
    platform::OwnFolderProblem open();
    const std::string& folder() const { return m_folder; }

    // The quarantined files, sorted by name; empty when there is no quarantine folder yet.
    // Nothing when the folder cannot be opened or its record file cannot be read.
    std::optional<std::vector<QuarantineEntry>> entries();
    // Why the last call failed as a whole.
    const QuarantineProblem& problem() const { return m_problem; }
    // The lines of the record file that the last call found unusable (unreadable, a name that
    // is no quarantined file's, an original path that is not a full path, a name recorded
    // twice). A file whose record is such a line is listed with an unknown origin.
    const std::vector<RecordLineProblem>& recordProblems() const { return m_lineProblems; }
    // The record file's path, for the user.
    std::string recordFilePath() const;

    // Moves the file of a row into the quarantine under a free name ending in "_vir" (never
    // longer than a name may be), with its record: Done, or why not (the file stays).
    platform::Change add(const view::DetectionRow& row);
    // The name the file of the last add that was Done got in the quarantine folder.
    const std::string& lastAddedName() const { return m_lastAddedName; }

    // Puts a quarantined file back where it came from, with its permissions and modification
    // time (and owner, where the system lets the program give a file away), never replacing
    // anything: beside it under a free name when the path is taken, in folders made again when
    // they are gone. With `intoFolder`, it goes into that folder instead, under its original
    // name (a file of unknown origin under its name without "_vir"); a file of unknown origin
    // stays without one.
    QuarantineOutcome restore(const std::string& name,
                              const std::optional<std::string>& intoFolder = {});
    // Deletes a quarantined file for good.
    QuarantineOutcome purge(const std::string& name);

private:
    struct Records;

    std::string m_lastAddedName;

    // A change of the quarantine under way: the folder's lock held, the records read under it.
    struct Change {
        std::unique_ptr<platform::FolderLock> lock;
        Records* records = nullptr;
    };

    // Opens the folder and reads its records when not open yet; false, with m_problem, when that
    // cannot be done.
    bool ensureOpen();
    void fail(QuarantineProblem::Kind kind);
    // Opens the folder, takes its lock and reads the records; nothing, with m_problem, when any
    // of it cannot be done.
    std::optional<Change> beginChange();
    // The records of the record file (none when there is no file yet), parsed again only when
    // the file no longer holds what this store read or wrote last; nothing, with m_problem, when
    // it cannot be read or is not one this program may rewrite.
    Records* readRecords();
    // Writes the records read; when that fails they are forgotten, to be read again.
    bool saveRecords();
    // Drops the records whose file is verifiably gone: a change that ended before its record did.
    void dropGone(Records& records);
    // The entry `name` as it is now, when it is a quarantined file.
    std::optional<platform::PathInfo> quarantinedFile(const std::string& name);
    std::string freeName(std::string_view path, const Records& records) const;

    Clock m_now;
    platform::FileSystem& m_files;
    std::string m_folder; // without a trailing separator
    std::unique_ptr<platform::OwnFolder> m_open;
    QuarantineProblem m_problem;
    std::vector<RecordLineProblem> m_lineProblems;
    std::unique_ptr<Records> m_records;
    std::string m_recordsText; // the record file's text they were read from or written as
};

// The name a file gets in the quarantine: its own name followed by "_vir", or, for the
// attempt-th free name after that one is taken, its name, ".", attempt and "_vir"; the name is
// shortened (at a UTF-8 character's start) so the whole fits the 255 bytes a name may have.
std::string quarantineName(std::string_view path, unsigned attempt);

// `stem` followed by `suffix`, the stem cut so that the whole fits 255 bytes.
std::string fittedName(std::string_view stem, std::string_view suffix);

} // namespace trelin::response
