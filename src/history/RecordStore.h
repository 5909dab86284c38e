#pragma once

#include "history/ScanRecord.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::history {

// How many records are kept, and for how long: a new record removes those beyond either.
inline constexpr std::size_t KeptRecords = 500;
inline constexpr std::int64_t KeptSeconds = std::int64_t{90} * 24 * 60 * 60;
// The largest record read; a larger one is refused whole (RecordReading::TooLarge).
inline constexpr std::size_t LargestRecord = std::size_t{256} << 20;

// What keeps the record folder from serving.
enum class RecordFolderProblem : std::uint8_t {
    None,
    NoPlace,    // no state folder can be named (no home folder, no %LOCALAPPDATA%)
    Link,       // a link stands where the folder should be
    NotAFolder, // something else stands there
    OtherOwner, // another user owns it
    Unusable,   // it cannot be made, opened or made private
};

// The folder the records go into: "riwayat" in the user's state folder
// ($XDG_STATE_HOME/trelin/riwayat, ~/.local/state/trelin/riwayat, %LOCALAPPDATA%\Trelin\riwayat).
// Empty when no state folder can be named.
std::string recordFolder();

// True when `id` can name a record: a record file's name, or that name without its ".jsonl";
// never a separator, "." or "..".
bool isRecordId(std::string_view id);

// A record file being written: made new (never an existing file, never through a link) with
// mode 0600 in the record folder, appended to line by line.
class RecordFile {
public:
    virtual ~RecordFile() = default;
    virtual const std::string& id() const = 0;
    // Appends whole lines; false once a write failed (later lines are then dropped).
    virtual bool append(std::string_view lines) = 0;
    // Flushes what was appended to the disk.
    virtual bool sync() = 0;
};

// The outcome of reading one record.
struct RecordReading {
    enum class Problem : std::uint8_t {
        None,
        BadId,      // no record can have that name
        NotFound,   // no record has it
        Ambiguous,  // a short form that more than one record's name begins with
        Unreadable, // it cannot be read
        TooLarge,   // larger than LargestRecord
        Folder,     // the record folder cannot serve; `folder` says why
    };
    Problem problem = Problem::None;
    RecordFolderProblem folder = RecordFolderProblem::None;
    std::optional<ScanRecord> record; // when problem is None
};

// The records of one folder, held open as the program's own (a real folder of the user's,
// 0700, never through a link; refused otherwise, as the quarantine is). Two programs at once
// never share a file: each record's name holds its time, its process and a counter.
class RecordStore {
public:
    RecordStore(platform::FileSystem& files, std::string folder);
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Opens (and, with `make`, makes) the folder; None when it serves. Called by the others.
    RecordFolderProblem open(bool make = true);

    // A new record file of the process `process`, started at `now` (seconds since 1970-01-01
    // UTC), named "YYYYMMDD-HHMMSS-PROCESS-N.jsonl"; then removes the records beyond
    // KeptRecords (the new one among them) and KeptSeconds. Nothing when the folder cannot serve or
    // no file can be made.
    std::unique_ptr<RecordFile> create(std::int64_t now, std::uint64_t process);

    // Every record's summary line, newest first; empty when there is no folder.
    std::vector<RecordSummary> list();

    // One record read whole: by its full name, its name without ".jsonl", or a shorter form
    // that only one record's name begins with.
    RecordReading read(std::string_view id);

    // Removes the records beyond KeptRecords and those older than KeptSeconds at `now`. A file
    // another copy of the program removed first is no error.
    void prune(std::int64_t now);

    const std::string& folder() const { return m_folder; }

private:
    std::vector<std::string> names(); // of the records, newest first

    platform::FileSystem& m_files;
    std::string m_folder;
    std::unique_ptr<platform::OwnFolder> m_open;
    unsigned m_made = 0; // records this store made: the counter of their names
};

} // namespace trelin::history
