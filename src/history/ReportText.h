#pragma once

#include "history/ScanRecord.h"

#include <string>
#include <string_view>

namespace trelin::history {

// A scan's report for its user, in plain text: when it started and ended (or that it never
// finished), the folder, the database, every detection as a row of the result list
// (view::formatRow), every unreadable entry with its reason, the five summary lines and every
// action with its result. Control bytes of names and paths are escaped (view::escapedPath).
// trelin-scan --riwayat ID, --log and the window's save of the report write this text.
std::string reportText(const ScanRecord& record);

// The same record as CSV (RFC 4180, comma separated, every field quoted, lines ending in CRLF):
// a header line, then one line a detection, unreadable entry and action, each with its kind in
// the first field. Fields keep the exact bytes of paths; a field beginning with "=", "+", "-" or
// "@" is prefixed with "'", so no spreadsheet runs it as a formula.
std::string reportCsv(const ScanRecord& record);

// How a scan ended, in a few words ("bersih", "ditemukan", "tidak lengkap", "dihentikan",
// "tidak selesai").
std::string_view outcomeWords(Outcome outcome);
// An action's words in a report: "Hapus" or "Karantina".
std::string_view actionWords(ActionKind kind);
// What became of the file, in a report's words: "dihapus", "dikarantina", "sudah tidak ada",
// "gagal" and the like (the quarantine name is the caller's to add).
std::string_view resultWords(ActionKind kind, ActionResult result);

// A scan as one line of the history: its record's name, when it started, the folder (escaped),
// the files examined, found and unreadable, and the outcome, separated by TABs.
std::string summaryLineText(const RecordSummary& summary);

// A time for its reader: "2026-12-19 22:13:00 UTC".
std::string readableTime(std::int64_t secondsSinceEpoch);

} // namespace trelin::history
