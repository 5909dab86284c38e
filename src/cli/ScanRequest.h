#pragma once

#include "platform/FileSystem.h"
#include "response/Tindakan.h"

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
    std::string databasePath;
    std::string folder; // absolute and without links, so it matches the paths of running programs
    std::optional<response::Aksi> action; // run over the rows after the scan
};

// The program ends before scanning: after --help or --version (code 0), or after an error
// whose one-line message is already on stderr (code 2).
struct EarlyExit {
    int code = ExitError;
};

// Reads the command line (UTF-8, program name first) and checks, before anything is scanned,
// that the database can be read and the folder exists and can be listed.
std::variant<ScanRequest, EarlyExit> parseScanRequest(const std::vector<std::string>& arguments,
                                                      platform::FileSystem& files);

} // namespace trelin::cli
