/*
 * Lists, restores or purges quarantined files and turns the outcome into lines and an exit code.
 * The entries are read first and serve both the listing and the check of names. Restoring and
 * purging take two passes: the first only checks the names, the second acts on them one by one.
 * The store does the work on the files; this code decides what is asked of it, in which order, and
 * what is reported.
 */
#include "cli/QuarantineCommands.h"

#include "cli/ScanRequest.h"
#include "platform/Paths.h"
#include "session/QuarantineMessages.h"
#include "view/ReportLines.h"

#include <set>

namespace trelin::cli {
namespace {

void writeLine(std::FILE* to, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fputc('\n', to);
}

// The whole message is escaped here, since it may contain file names; callers pass it unescaped.
void writeError(std::FILE* err, const std::string& text) {
    writeLine(err, "trelin-scan: " + view::escapedPath(text));
}

// name, original path, virus name, size and quarantine time, TAB-separated and escaped as the
// scan's rows; the origin, the virus and the time are empty for a file without a record.
std::string listingLine(const response::QuarantineEntry& entry) {
    const auto& record = entry.record;
    std::string line = view::escapedPath(record.name);
    line.append("\t")
        .append(entry.originKnown ? view::escapedPath(record.originalPath) : std::string())
        .append("\t")
        .append(view::escapedText(record.virusName))
        .append("\t")
        .append(std::to_string(record.size))
        .append("\t")
        .append(entry.originKnown ? response::isoTime(record.quarantined) : std::string());
    return line;
}

} // namespace

int runQuarantineRequest(response::QuarantineStore& store, const QuarantineRequest& request,
                         std::FILE* out, std::FILE* err,
                         const std::function<bool()>& stopRequested) {
    const auto entries = store.entries();
    if (!entries) {
        writeError(err, session::quarantineProblemText(store.problem()));
        return ExitError;
    }
    // Reported for each kind of request, but only a listing lets these lines change its exit code;
    // a restore or purge goes on with the entries it has.
    for (const auto& problem : store.recordProblems()) {
        writeError(err, session::recordLineText(store.recordFilePath(), problem)
                            .append("; baris itu dibiarkan apa adanya"));
    }
    if (request.kind == QuarantineRequest::Kind::List) {
        for (const auto& entry : *entries) {
            writeLine(out, listingLine(entry));
        }
        return store.recordProblems().empty() ? ExitClean : ExitError;
    }
    // Every name must be known before anything is done: a mistyped one is a bad argument.
    std::set<std::string> known;
    for (const auto& entry : *entries) {
        known.insert(entry.record.name);
    }
    bool unknown = false;
    response::QuarantineOutcome notQuarantined;
    notQuarantined.kind = response::QuarantineOutcome::Kind::NotQuarantined;
    // Goes through all names instead of ending at the first unknown one, so a single run reports
    // every mistyped name.
    for (const auto& name : request.names) {
        if (!known.contains(name)) {
            notQuarantined.name = name;
            std::string line = session::quarantineOutcomeText(notQuarantined);
            // An original name given for the quarantine's: say which one it is.
            std::vector<std::string> meant;
            for (const auto& entry : *entries) {
                // If "/home/a/x.doc" was quarantined and the user asks for "x.doc", the hint gives
                // its quarantine name. Several files may have had that name, so all matches are
                // collected.
                if (entry.originKnown &&
                    platform::lastComponent(entry.record.originalPath) == name) {
                    meant.push_back(entry.record.name);
                }
            }
            if (!meant.empty()) {
                line.append("; ").append(session::quarantineNameHint(meant));
            }
            writeError(err, line);
            unknown = true;
        }
    }
    if (unknown) {
        return ExitError;
    }
    bool missed = false;
    std::set<std::string> done;
    for (const auto& name : request.names) {
        // Tested before the stop request: when only repeats are left, a late stop is not reported
        // as work left undone.
        if (done.contains(name)) {
            continue; // named twice: handled once
        }
        if (stopRequested && stopRequested()) {
            // Counts distinct names, as `done` does. For "a b a c", stopped before "b", that is 3
            // named less 1 done, so 2 are left.
            const std::set<std::string> named(request.names.begin(), request.names.end());
            const auto left = named.size() - done.size();
            writeError(err, "dihentikan; " + std::to_string(left) + " file tidak " +
                                (request.kind == QuarantineRequest::Kind::Restore ? "dipulihkan"
                                                                                  : "dihapus"));
            return ExitActionFailed;
        }
        // Marked before the attempt, so a name that fails is not tried again when repeated and
        // does not count as left over. `done` thus means attempted, not successful.
        done.insert(name);
        const auto result = request.kind == QuarantineRequest::Kind::Restore
                                ? store.restore(name, request.toFolder)
                                : store.purge(name);
        const auto words = session::quarantineOutcomeText(result);
        if (result.done()) {
            writeLine(out, view::escapedPath(words));
        } else {
            // One failure does not end the work: the remaining names are still handled, and
            // `missed` only changes the final exit code.
            writeError(err, words);
            missed = true;
        }
    }
    return missed ? ExitActionFailed : ExitClean;
}

} // namespace trelin::cli
