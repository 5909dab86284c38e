/*
 * Turns the command line into one kind of work, or into an exit code once help, version or an
 * error has been printed. parseScanRequest() declares the options, lets CLI11 fill local
 * variables, checks how the options go together, and then tries history, update and quarantine
 * before the scan. Each of those branches returns, so the checks at the end concern scans alone.
 * scanTargets() resolves the paths to scan against the file system, and exitCodeOf() reduces a
 * scan's verdict to one number.
 */
#include "cli/ScanRequest.h"

#include "cli/CommandLineWords.h"
#include "cli/HelpFormatter.h"
#include "platform/DataFolders.h"
#include "platform/Paths.h"
#include "view/ReportLines.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iterator>

namespace trelin::cli {
namespace {

constexpr const char* ProgramName = "trelin-scan";

void printError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, message.c_str());
}

// Prints and returns in one step, so a refusal in the parser is a single return statement; the
// EarlyExit converts to the parser's variant.
EarlyExit fail(const std::string& message) {
    printError(message);
    return EarlyExit{ExitError};
}

} // namespace

std::variant<ScanRequest, QuarantineRequest, UpdateRequest, HistoryRequest, EarlyExit>
parseScanRequest(const std::vector<std::string>& arguments, platform::FileSystem& files) {
    const std::string databaseName(signatures::DatabaseFileName);
    CLI::App app{"Memeriksa folder dan file, dengan semua subfoldernya, dari virus, dengan "
                 "database signature " +
                     databaseName + " dan signature bawaan.",
                 ProgramName};
    app.formatter(std::make_shared<HelpFormatter>());
    // Unknown options are kept for the words below, never CLI11's.
    app.allow_extras();
    // The manual page holds the exit codes, the output lines and the quarantine; the help only
    // lists the options.
    app.footer("Selengkapnya: man trelin-scan");
    // CLI11 keeps references to this and the other option variables below and writes to them in
    // parse(). They must live in this function's scope, and their values mean nothing before the
    // parse.
    std::vector<std::string> databases;
    std::vector<std::string> paths;
    // One file per --database, which may come again: the database and any hash lists.
    app.add_option("--database", databases,
                   "File database signature (bawaan: " + databaseName +
                       " di folder program, atau di folder data program yang terpasang)")
        ->option_text("FILE")
        ->allow_extra_args(false);
    bool databaseVersion = false;
    app.add_flag("--versi-database", databaseVersion,
                 "Tampilkan database yang dipakai, versinya dan jumlah entrinya lalu keluar");
    bool deleteFound = false;
    bool quarantineFound = false;
    app.add_flag("--hapus", deleteFound, "Setelah pemeriksaan, hapus semua file yang terdeteksi");
    app.add_flag("--karantina", quarantineFound,
                 "Setelah pemeriksaan, pindahkan semua file yang terdeteksi ke folder karantina");
    std::vector<std::string> excluded;
    // Takes one value each time it is given. A list option would otherwise go on reading, and in
    // "--kecualikan POLA FOLDER" the folder would become a second pattern.
    app.add_option("--kecualikan", excluded,
                   "Lewati file dan folder yang cocok dengan POLA (boleh berulang; lihat man)")
        ->option_text("POLA")
        ->allow_extra_args(false);
    bool oneFileSystem = false;
    app.add_flag("--satu-sistem-berkas", oneFileSystem,
                 "Jangan masuk ke folder di sistem berkas lain (titik kait dilewati)");
    std::string listFile;
    app.add_option("--daftar-file", listFile,
                   "Periksa tepat file yang tercantum di FILE, dipisah NUL (find -print0); - "
                   "untuk stdin")
        ->option_text("FILE");
    bool onlyInfected = false;
    app.add_flag("--hanya-terinfeksi", onlyInfected,
                 "Tulis hanya baris file terdeteksi, tanpa ringkasan (untuk pipa)");
    bool readEveryFile = false;
    app.add_flag("--baca-ulang", readEveryFile,
                 "Baca setiap file lagi, walau sidik filenya tersimpan, dan perbarui sidik file");
    bool listQuarantine = false;
    std::vector<std::string> restoreNames;
    std::vector<std::string> purgeNames;
    std::string toFolder;
    app.add_flag("--daftar-karantina", listQuarantine,
                 "Cantumkan file di folder karantina, satu baris per file");
    // No name at all takes the names after "--", which may begin with "-".
    app.add_option("--pulihkan", restoreNames, "Pulihkan file karantina ini ke tempat asalnya")
        ->option_text("NAMA...")
        ->expected(0, -1);
    app.add_option("--musnahkan", purgeNames, "Hapus file karantina ini untuk selamanya")
        ->option_text("NAMA...")
        ->expected(0, -1);
    app.add_option("--ke", toFolder,
                   "Pulihkan ke folder ini, bukan ke tempat asalnya (wajib untuk file "
                   "yang asalnya tidak diketahui)")
        ->option_text("FOLDER");
    std::string updateFile;
    bool withoutSignature = false;
    bool rollBack = false;
    app.add_option("--perbarui", updateFile,
                   "Pasang database " + databaseName +
                       " yang lebih baru dari FILE, setelah tanda tangannya FILE.minisig "
                       "diperiksa dengan kunci di trelin.pub")
        ->option_text("FILE");
    app.add_flag("--tanpa-tanda-tangan", withoutSignature,
                 "Dengan --perbarui: pasang tanpa memeriksa tanda tangan (tidak disarankan)");
    app.add_flag("--batalkan-pembaruan", rollBack,
                 "Pasang kembali database sebelum pembaruan terakhir");
    std::string historyId;
    // The ID may be left out. historyId is then empty, just as without the option, so only the
    // option's count tells the two cases apart.
    app.add_option("--riwayat", historyId,
                   "Cantumkan pemeriksaan yang lalu, satu baris per pemeriksaan; dengan ID, "
                   "tampilkan laporan pemeriksaan itu")
        ->option_text("[ID]")
        ->expected(0, 1);
    bool json = false;
    app.add_flag("--json", json,
                 "Tulis pemeriksaan sebagai JSON Lines ke stdout, bukan baris dan ringkasannya");
    std::string logFile;
    app.add_option("--log", logFile, "Tambahkan juga laporan pemeriksaan ke akhir FILE")
        ->option_text("FILE");
    // A name without dashes makes this the positional argument, which collects the words that
    // belong to no option.
    app.add_option("FOLDER", paths,
                   "Folder atau file yang akan diperiksa, satu atau lebih (nama yang diawali "
                   "\"-\" sesudah --)");
    app.set_help_flag("-h,--help", "Tampilkan bantuan ini lalu keluar");
    app.set_version_flag("--version", std::string(ProgramName) + " " TRELIN_VERSION,
                         "Tampilkan versi lalu keluar");
    // Given twice, an option of one value is refused below rather than by CLI11.
    for (auto* option : app.get_options()) {
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }

    // Everything after the first "--" is a name, whatever it begins with; CLI11 would let an
    // option of many values eat the "--" and read on.
    const auto dashes = std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(),
                                  std::string("--"));
    // "trelin-scan --json -- -x" gives "-x" here and leaves "--json" for CLI11. Without "--" this
    // list is empty and CLI11 gets everything.
    const std::vector<std::string> afterDashes(dashes == arguments.end() ? dashes : dashes + 1,
                                               arguments.end());
    // CLI11 takes the arguments after the program name, last one first.
    std::vector<std::string> reversed(std::make_reverse_iterator(dashes), arguments.rend());
    // Reversed, the program name is last and is dropped here. The test covers an empty argument
    // list, on which pop_back() would be undefined.
    if (!reversed.empty()) {
        reversed.pop_back();
    }
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& help) {
        // Help and version are ParseErrors to CLI11 too, so they must be caught before the general
        // case or they would be reported as mistakes. exit() prints the text and gives the code.
        return EarlyExit{app.exit(help)};
    } catch (const CLI::CallForVersion& version) {
        return EarlyExit{app.exit(version)};
    } catch (const CLI::ParseError& error) {
        return fail(parseErrorText(app, error) + " (lihat --help)");
    }
    // Joined before the check below, so that names given only after "--" count as paths there. A
    // quarantine command later takes them as its own names.
    paths.insert(paths.end(), afterDashes.begin(), afterDashes.end());
    // The branches below do not look for contradictions again. If two options that exclude each
    // other got past this point, the order of the branches alone would decide which one wins.
    if (const auto problem = commandLineProblem(app, !paths.empty())) {
        return fail(*problem + " (lihat --help)");
    }
    // Goes by the count and not the value, which tells an option given an empty value from one not
    // given. The name must be one declared above, since get_option() throws for an unknown one.
    const auto given = [&](const char* name) { return app.get_option(name)->count() > 0; };

    std::string database;
    std::vector<std::string> hashLists;
    for (auto& named : databases) {
        // Empty names are refused first, so that an empty `database` can mean that none has been
        // named yet. Each other value is either a hash list, as hashListKindOf() tells, or the one
        // database allowed. This runs before the branches, so a bad --database is refused whatever
        // else is asked.
        if (named.empty()) {
            return fail("--database: nama file kosong (lihat --help)");
        }
        if (signatures::hashListKindOf(named)) {
            hashLists.push_back(std::move(named));
        } else if (database.empty()) {
            database = std::move(named);
        } else {
            std::string message = "--database: hanya satu database ";
            message.append(databaseName).append(", selain file .hdb, .hsb dan .fp (lihat --help)");
            return fail(message);
        }
    }
    if (given("--riwayat")) {
        HistoryRequest request;
        if (!historyId.empty()) {
            request.id = historyId;
        }
        return request;
    }
    // An empty log name in the scan request looks the same as no --log, so it is refused here
    // rather than silently dropped.
    if (given("--log") && logFile.empty()) {
        return fail("--log: nama file kosong (lihat --help)");
    }
    if (given("--perbarui") || rollBack) {
        // Rolling back needs no file name, so it is settled before the check for an empty one.
        if (rollBack) {
            return UpdateRequest{UpdateRequest::Kind::RollBack, {}, true};
        }
        if (updateFile.empty()) {
            return fail("--perbarui: nama file kosong (lihat --help)");
        }
        return UpdateRequest{UpdateRequest::Kind::Install, updateFile, !withoutSignature};
    }
    if (listQuarantine || given("--pulihkan") || given("--musnahkan")) {
        // toFolder is passed on only when it has text. Without this check, an empty --ke would act
        // as if it had not been given, and the files would go to their original places.
        if (given("--ke") && toFolder.empty()) {
            return fail("--ke: nama folder kosong (lihat --help)");
        }
        QuarantineRequest request;
        // The names after "--" belong to the command: they may begin with "-".
        auto& names = given("--pulihkan") ? restoreNames : purgeNames;
        // Given no value, CLI11 leaves one empty name, which no file of the quarantine has.
        std::erase(names, std::string());
        names.insert(names.end(), paths.begin(), paths.end());
        // Checked only after the names behind "--" have been added: in "--pulihkan -- -x" the
        // option itself brings no name, but "-x" makes the request complete.
        if (!listQuarantine && names.empty()) {
            return fail(std::string(given("--pulihkan") ? "--pulihkan" : "--musnahkan") +
                        " memerlukan NAMA (lihat --help)");
        }
        if (given("--pulihkan")) {
            request.kind = QuarantineRequest::Kind::Restore;
            request.names = std::move(restoreNames);
            if (!toFolder.empty()) {
                request.toFolder = toFolder;
            }
        } else if (given("--musnahkan")) {
            request.kind = QuarantineRequest::Kind::Purge;
            request.names = std::move(purgeNames);
        }
        return request;
    }
    // Showing the database version needs nothing to scan, and a list file takes the place of paths
    // on the command line.
    if (!databaseVersion && paths.empty() && !given("--daftar-file")) {
        return fail("FOLDER diperlukan (lihat --help)");
    }
    if (given("--daftar-file") && listFile.empty()) {
        return fail("--daftar-file: nama file kosong (lihat --help)");
    }

    // Stays empty when neither flag is given, which is how the request says that no action on
    // found files was asked for.
    std::optional<response::Action> action;
    if (deleteFound) {
        action = response::Action::Delete;
    } else if (quarantineFound) {
        action = response::Action::Quarantine;
    }
    // Hash lists alone leave `database` empty: with just "--database x.hdb" the program's usual
    // database is used, and x.hdb replaces the lists of the user's folder. `databases` keeps its
    // size although its strings were moved out, so its emptiness still tells whether the option
    // was given.
    auto location = database.empty() ? signatures::DatabaseLocation::forProgram(files)
                                     : signatures::DatabaseLocation::named(database);
    // A command line that names its signature files names all of them.
    auto hashSources = databases.empty()
                           ? signatures::HashListSources::inUserFolder(platform::userDataFolder())
                           : signatures::HashListSources::named(std::move(hashLists));
    // The values go in by position and must follow the order of ScanRequest's fields. The scope,
    // the list file and the last flags are set below. `paths` has been moved from and must not be
    // read after this.
    ScanRequest request{std::move(location),
                        std::move(hashSources),
                        std::move(paths),
                        action,
                        databaseVersion,
                        json,
                        logFile,
                        {},
                        std::nullopt,
                        false};
    for (const auto& pattern : excluded) {
        // Whether a pattern is empty is decided by PathPattern, not by the length of the text, so
        // the check uses the same reading of it as the scope.
        if (engine::PathPattern(pattern).empty()) {
            return fail("--kecualikan: pola kosong (lihat --help)");
        }
        request.scope.excluded.emplace_back(pattern);
    }
    request.scope.oneFileSystem = oneFileSystem;
    if (given("--daftar-file")) {
        request.listFile = listFile;
        // Set only together with a list, whose entries are meant as exactly the files to examine.
        request.scope.filesOnly = true;
    }
    request.onlyInfected = onlyInfected;
    request.readEveryFile = readEveryFile;
    return request;
}

// The order of the tests is the ranking: a find outweighs a stop, and a stop outweighs an
// incomplete scan. A scan that found something and was then stopped gives ExitFound, or
// ExitActionFailed if the action missed a file. actionMissed counts only beside a find.
int exitCodeOf(const ScanVerdict& verdict) {
    if (verdict.found) {
        return verdict.actionMissed ? ExitActionFailed : ExitFound;
    }
    if (verdict.stopped) {
        return ExitStopped;
    }
    return verdict.incomplete ? ExitError : ExitClean;
}

// All or nothing: the first path that cannot be used is reported and ends the work without
// targets. Otherwise there is one target for each path, in the same order, with repeats kept.
std::optional<std::vector<std::string>> scanTargets(platform::FileSystem& files,
                                                    const std::vector<std::string>& paths) {
    std::vector<std::string> targets;
    targets.reserve(paths.size());
    for (const auto& path : paths) {
        const auto info = files.pathInfo(path);
        if (!info) {
            printError("folder atau file tidak ditemukan: " + view::escapedPath(path));
            return std::nullopt;
        }
        if (const auto folder = files.canonicalFolder(path)) {
            // Opened and listed only as a trial, with the result thrown away, so that an
            // unreadable folder is refused before any target is returned.
            const auto opened = files.openFolder(*folder);
            if (!opened || !opened->listing(platform::attr::AllEntries)) {
                printError("folder tidak dapat dibaca: " + view::escapedPath(path));
                return std::nullopt;
            }
            targets.push_back(*folder);
            continue;
        }
        // For a file only the parent folder is made canonical, and the last name stays as typed.
        // "docs/a.txt" splits into "docs/" and "a.txt"; if the folder resolves to "/home/u/docs",
        // the target is "/home/u/docs/a.txt".
        const std::string_view bare = platform::withoutTrailingSeparators(path);
        const std::string_view name = platform::lastComponent(bare);
        const std::string parent(bare.substr(0, bare.size() - name.size()));
        // A bare "a.txt" leaves no parent text, and "." then stands for the current folder.
        const auto folder = files.canonicalFolder(parent.empty() ? std::string(".") : parent);
        if (info->kind != platform::EntryKind::RegularFile || !folder ||
            !platform::isEntryName(name)) {
            printError("bukan folder atau file biasa: " + view::escapedPath(path));
            return std::nullopt;
        }
        targets.push_back(platform::withTrailingSeparator(*folder).append(name));
    }
    return targets;
}

} // namespace trelin::cli
