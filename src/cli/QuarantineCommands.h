#pragma once

#include "response/QuarantineStore.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trelin::cli {

// What trelin-scan does with the quarantine instead of scanning.
struct QuarantineRequest {
    enum class Kind : std::uint8_t { List, Restore, Purge };
    Kind kind = Kind::List;
    std::vector<std::string> names;      // Restore, Purge: quarantine names
    std::optional<std::string> toFolder; // Restore: where files of unknown origin go
};

// Runs the request: the listing or one line per file on `out`, a line for each name that is
// unknown or could not be handled on `err`, and one for each line of the record file that could
// not be used (it is kept as it is). `stopRequested`, asked before each file, ends the work
// after the file at hand. The exit code: 0 done; 2 the quarantine cannot be read, a name is
// unknown (then nothing is done), or a listing met a record line it could not use; 3 some files
// could not be handled, or the work was stopped before the last.
int runQuarantineRequest(response::QuarantineStore& store, const QuarantineRequest& request,
                         std::FILE* out, std::FILE* err,
                         const std::function<bool()>& stopRequested = {});

} // namespace trelin::cli
