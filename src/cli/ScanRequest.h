#pragma once

#include "cli/QuarantineCommands.h"
#include "cli/UpdateCommands.h"
#include "platform/FileSystem.h"
#include "response/ResultListActions.h"
#include "signatures/DatabaseLocation.h"
#include "signatures/HashListFiles.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trelin::cli {

// The exit codes. When more than one applies, ExitActionFailed wins over ExitFound, ExitFound
// over ExitStopped, ExitStopped over ExitError.
inline constexpr int ExitClean = 0;        // complete, every entry read, nothing found
inline constexpr int ExitFound = 1;        // something found (and every requested action done)
inline constexpr int ExitError = 2;        // nothing found, and an error: bad arguments, the
                                           // database or the folder missing, unreadable or
                                           // damaged, or entries that could not be read
inline constexpr int ExitActionFailed = 3; // something found, and the action missed some files
inline constexpr int ExitStopped = 130;    // stopped before the end (Ctrl-C), nothing found

// What a scan and the action after it came to, for the exit code.
struct ScanVerdict {
    bool found = false;        // the scan listed something
    bool actionMissed = false; // an action was asked and left some listed file in place
    bool stopped = false;      // the user stopped the scan
    bool incomplete = false;   // entries unread, or the database failed during the scan
};

int exitCodeOf(const ScanVerdict& verdict);

struct ScanRequest {
    signatures::DatabaseLocation database;
    // The .hdb, .hsb and .fp files named with --database; without any --database, those of the
    // user's signature folder.
    signatures::HashListSources hashLists;
    std::string folder;                     // as given
    std::optional<response::Action> action; // run over the rows after the scan
    // --versi-database: say which database serves, its version and entry count, and scan
    // nothing.
    bool databaseVersionOnly = false;
    // --baca-ulang: read every file, whatever the digest store holds, and refresh the store.
    bool readEveryFile = false;
};

// The program ends before scanning: after --help or --version (code 0), or after an error
// whose one-line message is already on stderr (code 2).
struct EarlyExit {
    int code = ExitError;
};

// Reads the command line (UTF-8, program name first): a scan, a quarantine command, an update
// of the signature database, or an early exit.
std::variant<ScanRequest, QuarantineRequest, UpdateRequest, EarlyExit>
parseScanRequest(const std::vector<std::string>& arguments, platform::FileSystem& files);

// The folder to scan, absolute and without links so that its paths match the executables of
// running programs; nothing, after a one-line message on stderr, when it is missing, no folder,
// or cannot be listed.
std::optional<std::string> scanFolder(platform::FileSystem& files, const std::string& folder);

} // namespace trelin::cli
