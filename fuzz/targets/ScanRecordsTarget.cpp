/*
 * Parses arbitrary bytes as a scan record and throws FuzzFailure when the result breaks a rule.
 * The line counts and the outcome are checked first. Then linesOf turns the parsed facts back into
 * text, a second parse reads that text, and sameFacts compares the two records. Last, the report
 * text is searched for control bytes, and the CSV report is built only to see that it can be, its
 * result being dropped.
 */
#include "FuzzTargets.h"
#include "history/RecordLines.h"
#include "history/ReportText.h"

#include <algorithm>
#include <string>

namespace trelin::fuzz {

namespace {

// The lines the record would be written as: its facts through the writer again.
std::string linesOf(const history::ScanRecord& record) {
    std::string text = history::startLine({record.summary.started, record.summary.folder,
                                           record.summary.moreTargets, record.program,
                                           record.databasePath, record.databaseVersion});
    // Each list is written in its stored order, because sameFacts compares entries position by
    // position.
    for (const auto& row : record.rows) {
        text += history::detectionLine(row);
    }
    for (const auto& entry : record.unreadable) {
        text += history::unreadableLine(entry);
    }
    // A record without an end time gets no end line, so the counts and outcome text below are then
    // left out of the text. The round trip holds only if such a record carries the values a parse
    // without an end line gives.
    if (record.summary.ended) {
        history::ScanEnd end;
        end.ended = *record.summary.ended;
        end.counted = record.counted;
        end.examined = record.summary.examined;
        end.found = record.summary.found;
        end.membersExamined = record.membersExamined;
        end.unreadable = record.summary.unreadable;
        end.failedLookups = record.failedLookups;
        end.elapsedSeconds = record.elapsedSeconds;
        end.outcome = record.summary.outcome;
        end.outcomeText = record.outcomeText;
        text += history::endLine(end);
    }
    for (const auto& action : record.actions) {
        text += history::actionLine(action);
    }
    return text;
}

// Leaves out skippedLines: the first text may hold unreadable lines, which linesOf cannot write
// again. The caller checks that count separately.
bool sameFacts(const history::ScanRecord& a, const history::ScanRecord& b) {
    // Given both end iterators, std::equal also returns false when the lengths differ.
    const auto sameRows = std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end(),
                                     [](const view::DetectionRow& x, const view::DetectionRow& y) {
                                         return x.virusName == y.virusName && x.path == y.path &&
                                                x.size == y.size && x.remark == y.remark &&
                                                x.archive == y.archive;
                                     });
    const auto sameEntries = std::equal(
        a.unreadable.begin(), a.unreadable.end(), b.unreadable.begin(), b.unreadable.end(),
        [](const view::UnreadableEntry& x, const view::UnreadableEntry& y) {
            return x.path == y.path && x.reason == y.reason;
        });
    return a.summary == b.summary && a.program == b.program && a.databasePath == b.databasePath &&
           a.databaseVersion == b.databaseVersion && a.counted == b.counted &&
           a.membersExamined == b.membersExamined && a.failedLookups == b.failedLookups &&
           a.elapsedSeconds == b.elapsedSeconds && a.outcomeText == b.outcomeText && sameRows &&
           sameEntries && a.actions == b.actions;
}

} // namespace

void scanRecordsTarget(Input input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const auto record = history::parseRecord(text, "r");

    // Every line is read or counted as skipped, none twice.
    std::size_t lines = 0;
    std::size_t at = 0;
    // Counts non-empty lines, the last one with or without its line feed: "a\n\nb" gives 2.
    while (at < text.size()) {
        const auto end = std::min(text.find('\n', at), text.size());
        lines += end > at ? 1 : 0;
        at = end + 1;
    }
    const std::size_t used =
        record.rows.size() + record.unreadable.size() + record.actions.size() + record.skippedLines;
    // Start and end lines are not in the sum, so fewer used than counted is normal and only an
    // excess is an error.
    if (used > lines) {
        throw FuzzFailure("more lines used than the record holds");
    }
    // The two sides must be opposites; being equal, both true or both false, is the contradiction.
    if (record.summary.finished() == (record.summary.outcome == history::Outcome::Unfinished)) {
        throw FuzzFailure("finished exactly when the outcome says it did not");
    }

    // What was read reads back the same from the lines written for it, when it began with a start
    // line (the reader needs none, the writer always writes one).
    if (record.summary.started != 0 || !record.summary.folder.empty()) {
        const auto again = history::parseRecord(linesOf(record), "r");
        // Every line the writer made must be readable, so even one skipped here is a failure.
        if (again.skippedLines != 0 || !sameFacts(again, record)) {
            throw FuzzFailure("the record does not read back from the lines written for it");
        }
    }

    // The report shows no control byte but its own line feeds and TABs.
    for (const char c : history::reportText(record)) {
        // Where char is signed, a byte such as 0xC3 would be negative and pass for one below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f) {
            throw FuzzFailure("a control byte reached the report as it is");
        }
    }
    (void)history::reportCsv(record);
}

} // namespace trelin::fuzz
