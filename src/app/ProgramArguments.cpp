#include "app/ProgramArguments.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace trelin::app {

std::string explorerPath(std::string argument) {
    if (argument.size() >= 2 && argument.back() == '"') {
        argument.back() = '\\';
    }
    return argument;
}

ProgramStart handleProgramArguments(const std::vector<std::string>& arguments) {
    CLI::App app{"Trelin Antivirus: memeriksa folder dari virus, dengan jendela.\n"
                 "Tanpa argumen jendela program dibuka; dengan FOLDER jendela dibuka lalu setiap "
                 "folder yang disebut diperiksa, satu per satu, dalam satu daftar hasil (sebuah "
                 "file diperiksa sendiri). Untuk pemeriksaan dari baris perintah gunakan "
                 "trelin-scan.",
                 "trelin"};
    app.set_help_flag("-h,--help", "Tampilkan bantuan ini lalu keluar");
    app.set_version_flag("--version", std::string("trelin ") + TRELIN_VERSION,
                         "Tampilkan versi lalu keluar");
    ProgramStart start;
    app.add_option("FOLDER", start.paths,
                   "Folder atau file yang diperiksa setelah jendela terbuka (sebelum nama yang "
                   "diawali '-' tulis --)");
    app.allow_extras(false);
    // CLI11 takes the arguments after the program name, last one first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    if (!reversed.empty()) {
        reversed.pop_back();
    }
    if (reversed.empty()) {
        return start;
    }
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& help) {
        start.exitCode = app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        start.exitCode = app.exit(version);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "trelin: %s (lihat --help)\n", error.what());
        start.exitCode = 2;
    }
#ifdef _WIN32
    for (auto& path : start.paths) {
        path = explorerPath(std::move(path));
    }
#endif
    return start;
}

} // namespace trelin::app
