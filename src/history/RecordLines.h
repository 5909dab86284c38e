#pragma once

#include "history/ScanRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::history {

// The JSON Lines a scan is told in: the record file and `trelin-scan --json` write the same
// lines (docs/scan-records.md). Each is one JSON object and one line, ending in "\n", with its
// `type`. A byte string (a path, a name, a reason) is a JSON string when it is valid UTF-8;
// otherwise the field's name gets "_hex" and its value is the bytes in lowercase hexadecimal.

// What is known when a scan begins.
struct ScanStart {
    std::int64_t started = 0; // seconds since 1970-01-01 UTC
    std::string folder;       // the first folder or file scanned
    // The others of a scan of several named folders and files, in the order they were scanned.
    std::vector<std::string> moreTargets;
    std::string program;
    std::string databasePath;
    std::uint64_t databaseVersion = 0;
};

// What is known when it ends.
struct ScanEnd {
    std::int64_t ended = 0;
    std::uint64_t counted = 0;
    std::uint64_t examined = 0;
    std::uint64_t found = 0;
    std::uint64_t membersExamined = 0;
    std::uint64_t unreadable = 0;
    std::uint64_t failedLookups = 0;
    std::uint64_t elapsedSeconds = 0;
    Outcome outcome = Outcome::Clean;
    std::string outcomeText;
};

std::string startLine(const ScanStart& start);                  // "mulai"
std::string detectionLine(const view::DetectionRow& row);       // "deteksi"
std::string unreadableLine(const view::UnreadableEntry& entry); // "tak_terbaca"
std::string endLine(const ScanEnd& end);                        // "ringkasan"
std::string actionLine(const RecordedAction& action);           // "tindakan"

// The record these lines make, `id` as its name. Never fails and never reads past `text`:
// a line that is no object of a known type, whose fields are wrong, or that does not end in a
// line feed (the last one, cut by a crash) is counted in skippedLines and left out; without a
// "ringkasan" line the scan did not finish (Outcome::Unfinished).
ScanRecord parseRecord(std::string_view text, std::string id);

// The machine words of the fields "hasil" (of "ringkasan" and of "tindakan") and "tindakan".
std::string_view outcomeWord(Outcome outcome);
std::string_view actionResultWord(ActionResult result);
std::string_view actionKindWord(ActionKind kind);

// A time as the lines write it: "2026-12-19T22:13:00Z".
std::string isoTime(std::int64_t secondsSinceEpoch);
// The time such text names; nothing for any other text.
std::optional<std::int64_t> timeOfIso(std::string_view text);

} // namespace trelin::history
