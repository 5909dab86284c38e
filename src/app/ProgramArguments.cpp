/*
 * Reads the command line with CLI11 and turns the result into a ProgramStart: paths for the
 * window, or an exit code when the program is to end. Help text and refusals are written here in
 * Indonesian in place of the library's own. Parse exceptions are caught here and become exit
 * codes.
 */
#include "app/ProgramArguments.h"

#include "view/ReportLines.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

namespace trelin::app {

std::string explorerPath(std::string argument) {
    // The size check leaves an argument that is just a quote unchanged.
    if (argument.size() >= 2 && argument.back() == '"') {
        argument.back() = '\\';
    }
    return argument;
}

namespace {

constexpr const char* Description =
    "Trelin Antivirus: memeriksa folder dari virus, dengan jendela.\n"
    "Tanpa argumen jendela program dibuka; dengan FOLDER jendela dibuka lalu setiap folder yang "
    "disebut diperiksa, satu per satu, dalam satu daftar hasil (sebuah file diperiksa sendiri). "
    "Untuk pemeriksaan dari baris perintah gunakan trelin-scan.";

// trelin --help in Indonesian, usage first: none of CLI11's own words reach the user.
class HelpText final : public CLI::FormatterBase {
public:
    // The text is fixed and ignores the app passed in, so an option added to the parser must be
    // added here by hand.
    std::string make_help(const CLI::App* /*app*/, std::string /*name*/,
                          CLI::AppFormatMode /*mode*/) const override {
        return std::string("Pemakaian: trelin [OPSI] [--] [FOLDER...]\n\n") + Description +
               "\n\nArgumen:\n"
               "  FOLDER...    Folder atau file yang diperiksa setelah jendela terbuka (sebelum\n"
               "               nama yang diawali '-' tulis --)\n\n"
               "Opsi:\n"
               "  -h, --help   Tampilkan bantuan ini lalu keluar\n"
               "  --version    Tampilkan versi lalu keluar\n";
    }
};

// CLI11's refusal in Indonesian: the folders take every other argument, so what is left over
// is an option trelin does not know.
std::string refusalText(const CLI::App& app) {
    // A leftover "--" is only the separator, so the first other leftover is the one named, escaped
    // for the terminal.
    for (const auto& extra : app.remaining()) {
        if (extra != "--") {
            return "opsi tidak dikenal: " + view::escapedText(extra);
        }
    }
    return "baris perintah tidak dapat dibaca";
}

} // namespace

ProgramStart handleProgramArguments(const std::vector<std::string>& arguments) {
    CLI::App app{Description, "trelin"};
    app.formatter(std::make_shared<HelpText>());
    app.set_help_flag("-h,--help", "Tampilkan bantuan ini lalu keluar");
    app.set_version_flag("--version", std::string("trelin ") + TRELIN_VERSION,
                         "Tampilkan versi lalu keluar");
    ProgramStart start;
    // The parser keeps a reference to start.paths and fills it during parse(), so start has to
    // outlive that call.
    app.add_option("FOLDER", start.paths,
                   "Folder atau file yang diperiksa setelah jendela terbuka");
    app.allow_extras(false);
    // CLI11 takes the arguments after the program name, last one first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    // The program name came first and is now last: {"trelin", "a", "b"} became {"b", "a",
    // "trelin"}, and the pop leaves {"b", "a"}.
    if (!reversed.empty()) {
        reversed.pop_back();
    }
    if (reversed.empty()) {
        return start;
    }
    // Help and version requests are thrown as kinds of ParseError, so their handlers must stand
    // before the general one, or asking for help would end as a refusal with code 2.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& help) {
        start.exitCode = app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        start.exitCode = app.exit(version);
    } catch (const CLI::ParseError&) {
        std::fprintf(stderr, "trelin: %s (lihat --help)\n", refusalText(app).c_str());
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
