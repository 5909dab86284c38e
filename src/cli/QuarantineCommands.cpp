#include "cli/QuarantineCommands.h"

#include "cli/ScanRequest.h"
#include "view/ReportLines.h"

#include <set>

namespace trelin::cli {
namespace {

void writeLine(std::FILE* to, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fputc('\n', to);
}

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
                         std::FILE* out, std::FILE* err) {
    const auto entries = store.entries();
    if (!entries) {
        writeError(err, store.problem());
        return ExitError;
    }
    if (request.kind == QuarantineRequest::Kind::List) {
        for (const auto& entry : *entries) {
            writeLine(out, listingLine(entry));
        }
        return ExitClean;
    }
    // Every name must be known before anything is done: a mistyped one is a bad argument.
    std::set<std::string> known;
    for (const auto& entry : *entries) {
        known.insert(entry.record.name);
    }
    bool unknown = false;
    for (const auto& name : request.names) {
        if (!known.contains(name)) {
            writeError(err, name + ": tidak ada di karantina");
            unknown = true;
        }
    }
    if (unknown) {
        return ExitError;
    }
    bool missed = false;
    std::set<std::string> done;
    for (const auto& name : request.names) {
        if (!done.insert(name).second) {
            continue; // named twice: handled once
        }
        const auto result = request.kind == QuarantineRequest::Kind::Restore
                                ? store.restore(name, request.toFolder)
                                : store.purge(name);
        if (result.done) {
            writeLine(out, view::escapedPath(result.message));
        } else {
            writeError(err, result.message);
            missed = true;
        }
    }
    return missed ? ExitActionFailed : ExitClean;
}

} // namespace trelin::cli
