#include "cli/ScanRequest.h"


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

std::variant<ScanRequest, EarlyExit> parseScanRequest(const std::vector<std::string>& arguments,
                                                      platform::FileSystem& files) {
    const std::string databaseName(signatures::DatabaseFileName);
    CLI::App app{
        "Memeriksa sebuah folder dan semua subfoldernya dari virus, dengan database "
        "signature " +
            databaseName +
            " dan signature bawaan.\n\n"
            "Kode keluar: 0 tak ada virus, 1 virus ditemukan (dan semua berhasil ditangani), "
            "2 kesalahan sebelum pemeriksaan, 3 sebagian file gagal dihapus atau "
            "dipindahkan.",
        ProgramName};
    std::string database;
    std::string folder;
    app.add_option("--database", database,
                   "File database signature (bawaan: " + databaseName + " di folder program)")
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

    std::optional<response::Aksi> action;
    if (deleteFound) {
        action = response::Aksi::hapus;
    } else if (quarantineFound) {
        action = response::Aksi::karantina;
    }
    auto location = database.empty() ? signatures::DatabaseLocation::besideProgram(files)
                                     : signatures::DatabaseLocation::named(database);
    return ScanRequest{std::move(location), folder, action};
}

bool acceptDatabase(signatures::DatabaseProblem problem, const std::string& path) {
    using signatures::DatabaseProblem;
    switch (problem) {
    case DatabaseProblem::None:
        return true;
    case DatabaseProblem::Missing:
    case DatabaseProblem::Hidden:
        printError("database tidak ditemukan: " + path);
        return false;
    case DatabaseProblem::Unreadable:
        // Every lookup would fail and every scan would look clean.
        printError("database tidak dapat dibaca: " + path);
        return false;
    case DatabaseProblem::Damaged:
        printError("peringatan: " + path +
                   " rusak atau tidak lengkap (baris \"Selesai:Selesai\" tidak tercapai); file "
                   "yang tidak tercantum tidak dapat diperiksa dengan CRC.");
        return true;
    }
    return false;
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
    if (!files.listFolder(*canonical, platform::attr::AllEntries)) {
        printError("folder tidak dapat dibaca: " + folder);
        return std::nullopt;
    }
    return canonical;
}

} // namespace trelin::cli
