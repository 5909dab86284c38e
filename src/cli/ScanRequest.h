#pragma once

#include "platform/FileSystem.h"
#include "response/Tindakan.h"
#include "signatures/DatabaseLocation.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trelin::cli {

inline constexpr int ExitClean = 0;        // nothing found
inline constexpr int ExitFound = 1;        // something found
inline constexpr int ExitError = 2;        // nothing scanned: bad arguments, database or folder
inline constexpr int ExitActionFailed = 3; // something found, and the action missed some files

struct ScanRequest {
    signatures::DatabaseLocation database;
    std::string folder;                   // as given
    std::optional<response::Aksi> action; // run over the rows after the scan
};

// The program ends before scanning: after --help or --version (code 0), or after an error
// whose one-line message is already on stderr (code 2).
struct EarlyExit {
    int code = ExitError;
};

// Reads the command line (UTF-8, program name first).
std::variant<ScanRequest, EarlyExit> parseScanRequest(const std::vector<std::string>& arguments,
                                                      platform::FileSystem& files);

// Whether a scan may go on with a database judged so; a refusal or a warning goes to stderr as
// one line naming the file.
bool acceptDatabase(signatures::DatabaseProblem problem, const std::string& path);

// The folder to scan, absolute and without links so that its paths match the executables of
// running programs; nothing, after a one-line message on stderr, when it is missing, no folder,
// or cannot be listed.
std::optional<std::string> scanFolder(platform::FileSystem& files, const std::string& folder);

} // namespace trelin::cli
