#pragma once

#include "response/QuarantineStore.h"

#include <cstdio>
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
// unknown or could not be handled on `err`. The exit code: 0 done, 2 the quarantine cannot be
// read or a name is unknown (then nothing is done), 3 some files could not be handled.
int runQuarantineRequest(response::QuarantineStore& store, const QuarantineRequest& request,
                         std::FILE* out, std::FILE* err);

} // namespace trelin::cli
