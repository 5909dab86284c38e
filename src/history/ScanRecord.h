#pragma once

#include "view/AntivirusView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelin::history {

// The version of the record's line format, in the `versi` field of its first line.
inline constexpr int RecordFormatVersion = 1;

// How a scan ended, as its record says.
enum class Outcome : std::uint8_t {
    Clean,      // every entry read with a sound database, nothing found
    Found,      // something found
    Incomplete, // nothing found, but entries unread or lookups failed: never clean
    Stopped,    // the user stopped it, nothing found
    Unfinished, // the record has no end: the program ended in the middle (a crash, a kill)
};

// What an action did with one file of the list.
enum class ActionResult : std::uint8_t {
    Done,    // deleted, or moved into the quarantine
    Gone,    // already gone before the action came to it
    Changed, // no longer the file the scan examined: left alone
    Exists,  // the quarantine name was taken: nothing replaced
    Failed,  // could not be done; the file stays
    Refused, // the quarantine folder cannot serve: nothing was tried
};

enum class ActionKind : std::uint8_t { Delete, Quarantine };

// One file an action came to, and what became of it.
struct RecordedAction {
    ActionKind kind = ActionKind::Delete;
    std::int64_t at = 0; // seconds since 1970-01-01 UTC
    std::string path;    // the file of the tree acted on (an archive for its members)
    ActionResult result = ActionResult::Failed;
    std::string quarantineName; // the name in the quarantine folder, when moved there

    friend bool operator==(const RecordedAction&, const RecordedAction&) = default;
};

// A scan as one line of the history: the facts `trelin-scan --riwayat` and the Riwayat window
// list.
struct RecordSummary {
    std::string id;                       // the record's name, which a user types to see it whole
    std::int64_t started = 0;             // seconds since 1970-01-01 UTC
    std::optional<std::int64_t> ended;    // nothing when the scan never finished
    std::string folder;                   // the exact bytes of the folder scanned (the first one)
    std::vector<std::string> moreTargets; // the other folders and files of the same scan
    std::uint64_t examined = 0;
    std::uint64_t found = 0;
    std::uint64_t unreadable = 0;
    Outcome outcome = Outcome::Unfinished;

    bool finished() const { return ended.has_value(); }
    friend bool operator==(const RecordSummary&, const RecordSummary&) = default;
};

// A scan's record read whole.
struct ScanRecord {
    RecordSummary summary;
    std::string program;      // "trelin" or "trelin-scan"
    std::string databasePath; // the database in use
    std::uint64_t databaseVersion = 0;
    std::uint64_t counted = 0; // files the counting pass met
    std::uint64_t membersExamined = 0;
    std::uint64_t failedLookups = 0;
    std::uint64_t elapsedSeconds = 0;
    std::string outcomeText; // the outcome as the status line said it
    // Only the name, path, size, remark and archive of each row are kept.
    std::vector<view::DetectionRow> rows;
    std::vector<view::UnreadableEntry> unreadable;
    std::vector<RecordedAction> actions;
    // Lines the reader could not use (a line cut by a crash, a damaged file): left out.
    std::uint64_t skippedLines = 0;
};

} // namespace trelin::history
