#include "cli/ScanRequest.h"

#include "platform/DataFolders.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace trelin::cli {
namespace {

constexpr const char* ProgramName = "trelin-scan";

void printError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, message.c_str());
}

EarlyExit fail(const std::string& message) {
    printError(message);
    return EarlyExit{ExitError};
}

} // namespace

std::variant<ScanRequest, QuarantineRequest, UpdateRequest, EarlyExit>
parseScanRequest(const std::vector<std::string>& arguments, platform::FileSystem& files) {
    const std::string databaseName(signatures::DatabaseFileName);
    CLI::App app{"Memeriksa sebuah folder dan semua subfoldernya dari virus, dengan database "
                 "signature " +
                     databaseName + " dan signature bawaan.",
                 ProgramName};
    // The manual page holds the exit codes, the output lines and the quarantine; the help only
    // lists the options.
    app.footer("Selengkapnya: man trelin-scan");
    std::vector<std::string> databases;
    std::string folder;
    // One file per --database, which may come again: the database and any hash lists.
    auto* databaseOption =
        app.add_option("--database", databases,
                       "File database signature (bawaan: " + databaseName +
                           " di folder program, atau di folder data program yang terpasang)")
            ->option_text("FILE")
            ->allow_extra_args(false);
    bool databaseVersion = false;
    auto* databaseVersionOption =
        app.add_flag("--versi-database", databaseVersion,
                     "Tampilkan database yang dipakai, versinya dan jumlah entrinya lalu keluar");
    bool deleteFound = false;
    bool quarantineFound = false;
    auto* deleteOption = app.add_flag("--hapus", deleteFound,
                                      "Setelah pemeriksaan, hapus semua file yang terdeteksi");
    deleteOption->excludes(databaseVersionOption);
    app.add_flag("--karantina", quarantineFound,
                 "Setelah pemeriksaan, pindahkan semua file yang terdeteksi ke folder karantina")
        ->excludes(deleteOption)
        ->excludes(databaseVersionOption);
    bool readEveryFile = false;
    app.add_flag("--baca-ulang", readEveryFile,
                 "Baca setiap file lagi, walau sidik filenya tersimpan, dan perbarui sidik file")
        ->excludes(databaseVersionOption);
    bool listQuarantine = false;
    std::vector<std::string> restoreNames;
    std::vector<std::string> purgeNames;
    std::string toFolder;
    auto* listOption = app.add_flag("--daftar-karantina", listQuarantine,
                                    "Cantumkan file di folder karantina, satu baris per file");
    auto* restoreOption =
        app.add_option("--pulihkan", restoreNames, "Pulihkan file karantina ini ke tempat asalnya")
            ->option_text("NAMA...");
    auto* purgeOption =
        app.add_option("--musnahkan", purgeNames, "Hapus file karantina ini untuk selamanya")
            ->option_text("NAMA...");
    auto* toFolderOption =
        app.add_option("--ke", toFolder,
                       "Pulihkan ke folder ini, bukan ke tempat asalnya (wajib untuk file "
                       "yang asalnya tidak diketahui)")
            ->option_text("FOLDER")
            ->needs(restoreOption);
    for (auto* quarantineOption : {listOption, restoreOption, purgeOption}) {
        for (auto* other : {listOption, restoreOption, purgeOption}) {
            if (other != quarantineOption) {
                quarantineOption->excludes(other);
            }
        }
        quarantineOption->excludes(deleteOption)
            ->excludes(databaseOption)
            ->excludes(databaseVersionOption);
    }
    std::string updateFile;
    bool withoutSignature = false;
    bool rollBack = false;
    auto* updateOption =
        app.add_option("--perbarui", updateFile,
                       "Pasang database " + databaseName +
                           " yang lebih baru dari FILE, setelah tanda tangannya FILE.minisig "
                           "diperiksa dengan kunci di trelin.pub")
            ->option_text("FILE");
    auto* withoutSignatureOption =
        app.add_flag("--tanpa-tanda-tangan", withoutSignature,
                     "Dengan --perbarui: pasang tanpa memeriksa tanda tangan (tidak disarankan)")
            ->needs(updateOption);
    auto* rollBackOption = app.add_flag("--batalkan-pembaruan", rollBack,
                                        "Pasang kembali database sebelum pembaruan terakhir");
    for (auto* updateCommand : {updateOption, rollBackOption}) {
        for (auto* other : {databaseOption, databaseVersionOption, deleteOption, listOption,
                            restoreOption, purgeOption}) {
            updateCommand->excludes(other);
        }
    }
    updateOption->excludes(rollBackOption);
    withoutSignatureOption->excludes(rollBackOption);
    app.add_option("FOLDER", folder, "Folder yang akan diperiksa");
    app.set_help_flag("-h,--help", "Tampilkan bantuan ini lalu keluar");
    app.set_version_flag("--version", std::string(ProgramName) + " " TRELIN_VERSION,
                         "Tampilkan versi lalu keluar");

    // CLI11 takes the arguments after the program name, last one first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    if (!reversed.empty()) {
        reversed.pop_back();
    }
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& help) {
        return EarlyExit{app.exit(help)};
    } catch (const CLI::CallForVersion& version) {
        return EarlyExit{app.exit(version)};
    } catch (const CLI::ParseError& error) {
        return fail(std::string(error.what()) + " (lihat --help)");
    }

    std::string database;
    std::vector<std::string> hashLists;
    for (auto& named : databases) {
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
    if (updateOption->count() > 0 || rollBack) {
        if (app.get_option("FOLDER")->count() > 0) {
            return fail("FOLDER tidak dipakai bersama perintah pembaruan: " + folder +
                        " (lihat --help)");
        }
        if (quarantineFound) {
            return fail("--karantina tidak dipakai bersama perintah pembaruan (lihat --help)");
        }
        if (rollBack) {
            return UpdateRequest{UpdateRequest::Kind::RollBack, {}, true};
        }
        if (updateFile.empty()) {
            return fail("--perbarui: nama file kosong (lihat --help)");
        }
        return UpdateRequest{UpdateRequest::Kind::Install, updateFile, !withoutSignature};
    }
    if (listQuarantine || !restoreNames.empty() || !purgeNames.empty()) {
        if (!folder.empty()) {
            return fail("FOLDER tidak dipakai bersama perintah karantina: " + folder +
                        " (lihat --help)");
        }
        if (quarantineFound) {
            return fail("--karantina tidak dipakai bersama perintah karantina (lihat --help)");
        }
        if (toFolderOption->count() > 0 && toFolder.empty()) {
            return fail("--ke: nama folder kosong (lihat --help)");
        }
        QuarantineRequest request;
        if (!restoreNames.empty()) {
            request.kind = QuarantineRequest::Kind::Restore;
            request.names = std::move(restoreNames);
            if (!toFolder.empty()) {
                request.toFolder = toFolder;
            }
        } else if (!purgeNames.empty()) {
            request.kind = QuarantineRequest::Kind::Purge;
            request.names = std::move(purgeNames);
        }
        return request;
    }
    if (databaseVersion) {
        if (app.get_option("FOLDER")->count() > 0) {
            return fail("FOLDER tidak dipakai bersama --versi-database: " + folder +
                        " (lihat --help)");
        }
    } else if (folder.empty() && app.get_option("FOLDER")->count() == 0) {
        return fail("FOLDER diperlukan (lihat --help)");
    }

    std::optional<response::Action> action;
    if (deleteFound) {
        action = response::Action::Delete;
    } else if (quarantineFound) {
        action = response::Action::Quarantine;
    }
    auto location = database.empty() ? signatures::DatabaseLocation::forProgram(files)
                                     : signatures::DatabaseLocation::named(database);
    // A command line that names its signature files names all of them.
    auto hashSources = databases.empty()
                           ? signatures::HashListSources::inUserFolder(platform::userDataFolder())
                           : signatures::HashListSources::named(std::move(hashLists));
    ScanRequest request{std::move(location), std::move(hashSources), folder, action,
                        databaseVersion};
    request.readEveryFile = readEveryFile;
    return request;
}

int exitCodeOf(const ScanVerdict& verdict) {
    if (verdict.found) {
        return verdict.actionMissed ? ExitActionFailed : ExitFound;
    }
    if (verdict.stopped) {
        return ExitStopped;
    }
    return verdict.incomplete ? ExitError : ExitClean;
}

std::optional<std::string> scanFolder(platform::FileSystem& files, const std::string& folder) {
    if (!files.pathInfo(folder)) {
        printError("folder tidak ditemukan: " + folder);
        return std::nullopt;
    }
    const auto canonical = files.canonicalFolder(folder);
    if (!canonical) {
        printError("bukan sebuah folder: " + folder);
        return std::nullopt;
    }
    const auto opened = files.openFolder(*canonical);
    if (!opened || !opened->listing(platform::attr::AllEntries)) {
        printError("folder tidak dapat dibaca: " + folder);
        return std::nullopt;
    }
    return canonical;
}

} // namespace trelin::cli
