#include "app/ProgramArguments.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace trelin::app {

std::optional<int> handleProgramArguments(const std::vector<std::string>& arguments) {
    CLI::App app{"Trelin Antivirus: memeriksa folder dari virus, dengan jendela.\n"
                 "Tanpa argumen jendela program dibuka; untuk pemeriksaan dari baris perintah "
                 "gunakan trelin-scan.",
                 "trelin"};
    app.set_help_flag("-h,--help", "Tampilkan bantuan ini lalu keluar");
    app.set_version_flag("--version", std::string("trelin ") + TRELIN_VERSION,
                         "Tampilkan versi lalu keluar");
    app.allow_extras(false);
    // CLI11 takes the arguments after the program name, last one first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    if (!reversed.empty()) {
        reversed.pop_back();
    }
    if (reversed.empty()) {
        return std::nullopt;
    }
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "trelin: %s (lihat --help)\n", error.what());
        return 2;
    }
    return std::nullopt;
}

} // namespace trelin::app
