/*
 * Carries out one update request against the signature database and turns the updater's outcome
 * into lines of text and an exit code. Results go to `out`, refusals and warnings to `err` behind
 * the program's prefix, with the wording taken from the session functions. Nothing is flushed
 * here: the caller checks afterwards whether `out` took everything.
 */
#include "cli/UpdateCommands.h"

#include "cli/ScanRequest.h"
#include "session/UpdateMessages.h"

#include <limits>

namespace trelin::cli {

namespace {

void updateLine(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
}

void updateError(std::FILE* err, const std::string& text) {
    updateLine(err, "trelin-scan: " + text);
}

} // namespace

int runUpdateRequest(signatures::DatabaseUpdater& updater, const UpdateRequest& request,
                     std::FILE* out, std::FILE* err) {
    if (request.kind == UpdateRequest::Kind::RollBack) {
        const auto outcome = updater.rollBack();
        // Either of these two results counts as undone; any other is reported on `err` and ends
        // with code 2.
        const bool done = outcome.result == signatures::RollbackResult::PreviousRestored ||
                          outcome.result == signatures::RollbackResult::ShippedAgain;
        if (!done) {
            updateError(err, session::rollbackText(outcome));
            return ExitError;
        }
        updateLine(out, session::rollbackText(outcome));
        return ExitClean;
    }
    const auto outcome = updater.install(request.file, request.checkSignature);
    if (outcome.refusal != signatures::UpdateRefusal::None) {
        updateError(err, session::refusalText(outcome));
        return ExitError;
    }
    // The install has already succeeded here, so this only warns and the exit code stays 0.
    if (!outcome.verified) {
        updateError(err, session::unverifiedWarning());
    }
    for (const auto& line : session::installedLines(outcome)) {
        updateLine(out, line);
    }
    // A terminal or a file takes every change: the count line above says how many follow.
    for (const auto& line :
         session::changeLines(outcome.changes, std::numeric_limits<std::size_t>::max())) {
        updateLine(out, line);
    }
    return ExitClean;
}

} // namespace trelin::cli
