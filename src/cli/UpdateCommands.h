#pragma once

#include "signatures/DatabaseUpdate.h"

#include <cstdio>
#include <string>

namespace trelin::cli {

// What trelin-scan does with the user's signature database instead of scanning.
struct UpdateRequest {
    enum class Kind : std::uint8_t { Install, RollBack };
    Kind kind = Kind::Install;
    std::string file;           // Install: the new database, its signature beside it
    bool checkSignature = true; // Install: false with --tanpa-tanda-tangan
};

// Runs the request: what was installed (the version against the one before, the signature, the
// changes entry by entry) or undone on `out`; why it was refused, and the warning of an unchecked
// signature, on `err`. The exit code: 0 installed or undone, 2 refused (nothing changed).
int runUpdateRequest(signatures::DatabaseUpdater& updater, const UpdateRequest& request,
                     std::FILE* out, std::FILE* err);

} // namespace trelin::cli
