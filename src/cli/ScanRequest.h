#pragma once

#include "cli/HistoryCommands.h"
#include "cli/QuarantineCommands.h"
#include "cli/UpdateCommands.h"
#include "engine/ScanScope.h"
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
    std::vector<std::string> paths;         // the folders and files to scan, as given
    std::optional<response::Action> action; // run over the rows after the scan
    // --versi-database: say which database serves, its version and entry count, and scan
    // nothing.
    bool databaseVersionOnly = false;
    // --json: the scan's lines (history/RecordLines) on stdout instead of its rows and summary.
    bool json = false;
    // --log FILE: the scan's report (history::reportText) appended to FILE as well.
    std::string logFile;
    // --kecualikan, --satu-sistem-berkas; filesOnly with --daftar-file.
    engine::ScanScope scope;
    // --daftar-file: the list of files to scan ("-": stdin) instead of the paths.
    std::optional<std::string> listFile;
    // --hanya-terinfeksi: the rows alone on stdout, no summary.
    bool onlyInfected = false;
    // --baca-ulang: read every file, whatever the digest store holds, and refresh the store.
    bool readEveryFile = false;
};

// The program ends before scanning: after --help or --version (code 0), or after an error
// whose one-line message is already on stderr (code 2).
struct EarlyExit {
    int code = ExitError;
};

// Reads the command line (UTF-8, program name first): a scan, a quarantine command, an update
// of the signature database, the history of past scans, or an early exit.
std::variant<ScanRequest, QuarantineRequest, UpdateRequest, HistoryRequest, EarlyExit>
parseScanRequest(const std::vector<std::string>& arguments, platform::FileSystem& files);

// The paths to scan, absolute and without links so that the paths of the report match the
// executables of running programs: a folder resolved whole, a regular file by its folder (its
// own name is never followed as a link). Nothing, after a one-line message on stderr, when one
// is missing, neither a folder nor a regular file, or a folder that cannot be listed.
std::optional<std::vector<std::string>> scanTargets(platform::FileSystem& files,
                                                    const std::vector<std::string>& paths);

} // namespace trelin::cli
