/*
 * Answers a history request from the record store instead of scanning: a line for each summary, in
 * the order the store gives them, or one whole report. An empty list prints nothing and still
 * counts as success.
 */
#include "cli/HistoryCommands.h"

#include "cli/ScanRequest.h"
#include "history/ReportText.h"
#include "session/RecordMessages.h"

namespace trelin::cli {

namespace {

void put(std::FILE* out, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
}

} // namespace

int runHistoryRequest(history::RecordStore& store, const HistoryRequest& request, std::FILE* out,
                      std::FILE* err) {
    if (!request.id) {
        for (const auto& summary : store.list()) {
            put(out, history::summaryLineText(summary) + "\n");
        }
        return ExitClean;
    }
    const auto reading = store.read(*request.id);
    // A reading without a record carries the reason, which goes to `err`; `out` then stays empty.
    if (!reading.record) {
        put(err, "trelin-scan: " +
                     session::recordReadingText(reading, *request.id, store.folder()) + "\n");
        return ExitError;
    }
    put(out, history::reportText(*reading.record));
    return ExitClean;
}

} // namespace trelin::cli
