#include "cli/ScanRequest.h"

#include "platform/Paths.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace trelin::cli {
namespace {

constexpr const char* ProgramName = "trelin-scan";
constexpr const char* DatabaseFileName = "Trelin.db";

EarlyExit fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, message.c_str());
    return EarlyExit{ExitError};
}

} // namespace

std::variant<ScanRequest, EarlyExit> parseScanRequest(const std::vector<std::string>& arguments,
                                                      platform::FileSystem& files) {
    CLI::App app{"Memeriksa sebuah folder dan semua subfoldernya dari virus, dengan database "
                 "signature Trelin.db dan signature bawaan.\n\n"
                 "Kode keluar: 0 tak ada virus, 1 virus ditemukan (dan semua berhasil ditangani), "
                 "2 kesalahan sebelum pemeriksaan, 3 sebagian file gagal dihapus atau dipindahkan.",
                 ProgramName};
    std::string database;
    std::string folder;
    app.add_option("--database", database,
                   "File database signature (bawaan: Trelin.db di folder program)")
        ->option_text("FILE");
    bool deleteFound = false;
    bool quarantineFound = false;
    auto* hapus = app.add_flag("--hapus", deleteFound,
                               "Setelah pemeriksaan, hapus semua file yang terdeteksi");
    app.add_flag("--karantina", quarantineFound,
                 "Setelah pemeriksaan, pindahkan semua file yang terdeteksi ke folder karantina")
        ->excludes(hapus);
    app.add_option("FOLDER", folder, "Folder yang akan diperiksa")->required();
    app.set_version_flag("--version", std::string(ProgramName) + " " TRELIN_VERSION);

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

    if (database.empty()) {
        database = platform::withTrailingSeparator(files.programFolder()) + DatabaseFileName;
    }
    // A missing or unreadable database would make every lookup fail and every scan look clean.
    if (!files.pathInfo(database) && !files.stampFollowingLinks(database)) {
        return fail("database tidak ditemukan: " + database);
    }
    if (!files.openRegularFile(database, platform::LinkPolicy::Follow)) {
        return fail("database tidak dapat dibaca: " + database);
    }

    const auto info = files.pathInfo(folder);
    if (!info) {
        return fail("folder tidak ditemukan: " + folder);
    }
    const auto canonical = files.canonicalFolder(folder);
    if (!canonical) {
        return fail("bukan sebuah folder: " + folder);
    }
    if (!files.listFolder(*canonical, platform::attr::AllEntries)) {
        return fail("folder tidak dapat dibaca: " + folder);
    }
    std::optional<response::Aksi> action;
    if (deleteFound) {
        action = response::Aksi::hapus;
    } else if (quarantineFound) {
        action = response::Aksi::karantina;
    }
    return ScanRequest{database, *canonical, action};
}

} // namespace trelin::cli
