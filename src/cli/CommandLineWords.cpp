/*
 * Decides which arguments may stand together on the command line and words the refusals in
 * Indonesian. The tables at the top feed exclusiveArguments, and commandLineProblem checks the
 * parsed command line against those pairs and the ones of dependentOptions, returning the first
 * problem it meets. parseErrorText serves the other case, where CLI11 itself reports an error:
 * namedOption finds the option in the library's message, and the answer is built from that
 * option's own settings.
 */
#include "cli/CommandLineWords.h"

#include "view/ReportLines.h"

#include <array>
#include <cstddef>

namespace trelin::cli {
namespace {

// The commands that do something else than a scan: each excludes the others.
constexpr std::array<const char*, 7> Commands = {
    "--versi-database", "--daftar-karantina",   "--pulihkan", "--musnahkan",
    "--perbarui",       "--batalkan-pembaruan", "--riwayat"};
// What only a scan takes.
constexpr std::array<const char*, 10> ScanOnly = {"FOLDER",
                                                  "--hapus",
                                                  "--karantina",
                                                  "--kecualikan",
                                                  "--satu-sistem-berkas",
                                                  "--daftar-file",
                                                  "--hanya-terinfeksi",
                                                  "--json",
                                                  "--log",
                                                  "--baca-ulang"};
// The options that take one value.
constexpr std::array<const char*, 5> SingleValued = {"--daftar-file", "--ke", "--perbarui", "--log",
                                                     "--riwayat"};

// The hyphen counts as part of a name, so "--log" is not taken for found inside "--log-x", nor a
// short "-k" inside "--ke".
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// The option of `app` the text names first ("--database: 1 required ..."), or nothing.
const CLI::Option* namedOption(const CLI::App& app, const std::string& text) {
    const CLI::Option* found = nullptr;
    std::size_t foundAt = std::string::npos;
    for (const CLI::Option* option : app.get_options()) {
        std::vector<std::string> names;
        for (const auto& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
        for (const auto& name : option->get_snames()) {
            names.push_back("-" + name);
        }
        for (const auto& name : names) {
            // A match inside a longer word does not end the search: in "--log-x --log" the first
            // place is passed over and the second counts.
            for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
                const auto end = at + name.size();
                const bool whole = (at == 0 || !isNameCharacter(text[at - 1])) &&
                                   (end == text.size() || !isNameCharacter(text[end]));
                // The earliest place in the text wins, whatever the order of the options in `app`:
                // with "--ke" at 20 and "--log" at 4, "--log" is taken.
                if (whole && (at < foundAt || (at == foundAt && found != nullptr &&
                                               name.size() > found->get_name().size()))) {
                    found = option;
                    foundAt = at;
                }
            }
        }
    }
    return found;
}

} // namespace

// The order of the pairs matters to commandLineProblem, which reports the first pair it finds
// given and names its members in this order. Where a scan argument meets a command, the scan
// argument is therefore the one named first.
std::vector<std::pair<std::string, std::string>> exclusiveArguments() {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i < Commands.size(); ++i) {
        // Starting at i + 1 gives each pair once and no command paired with itself; 7 commands
        // make 21 pairs.
        for (std::size_t k = i + 1; k < Commands.size(); ++k) {
            pairs.emplace_back(Commands[i], Commands[k]);
        }
    }
    // Copied into std::string, so that the == below compares the characters; between two const
    // char* it would compare addresses.
    for (const std::string command : Commands) {
        for (const std::string scan : ScanOnly) {
            // The names of --pulihkan and --musnahkan may follow "--", as paths would.
            if (scan == "FOLDER" && (command == "--pulihkan" || command == "--musnahkan")) {
                continue;
            }
            pairs.emplace_back(scan, command);
        }
        // --database may accompany a scan or --versi-database, and is refused with the other six
        // commands.
        if (command != std::string("--versi-database")) {
            pairs.emplace_back("--database", command);
        }
    }
    // The remaining pairs lie within a scan, between options that are each allowed there alone.
    pairs.emplace_back("--hapus", "--karantina");
    pairs.emplace_back("FOLDER", "--daftar-file");
    pairs.emplace_back("--satu-sistem-berkas", "--daftar-file");
    // --json writes its own lines in place of the rows and the summary.
    pairs.emplace_back("--hanya-terinfeksi", "--json");
    return pairs;
}

// In each pair the first option needs the second; the second may well be given alone.
std::vector<std::pair<std::string, std::string>> dependentOptions() {
    return {{"--ke", "--pulihkan"}, {"--tanpa-tanda-tangan", "--perbarui"}};
}

// Call this once `app` has parsed the command line. Every option named in the tables and pairs
// must be defined in `app`, because get_option throws for a name it does not know. `paths` tells
// whether any folder was given, as FOLDER is not looked up in `app`. The checks run from unknown
// arguments through repeated options and missing companions to forbidden pairs, so "--ke" with
// "--riwayat" is answered with the missing "--pulihkan".
std::optional<std::string> commandLineProblem(const CLI::App& app, bool paths) {
    for (const auto& extra : app.remaining()) {
        // The bare separator is no argument of its own, so it is passed over, and the search goes
        // on to what follows it.
        if (extra == "--") {
            continue;
        }
        // A leading hyphen decides the wording: "--foo" is an unknown option, "foo" an unexpected
        // argument. The text is the user's own, so it is escaped before it is shown.
        return (extra.starts_with("-") ? "opsi tidak dikenal: " : "argumen tidak terduga: ") +
               view::escapedText(extra);
    }
    const auto given = [&](const std::string& name) {
        return name == "FOLDER" ? paths : app.get_option(name)->count() > 0;
    };
    for (const std::string name : SingleValued) {
        if (app.get_option(name)->count() > 1) {
            return name + " hanya boleh diberikan sekali";
        }
    }
    for (const auto& [option, needed] : dependentOptions()) {
        if (given(option) && !given(needed)) {
            return option + " hanya dipakai bersama " + needed;
        }
    }
    for (const auto& [first, second] : exclusiveArguments()) {
        if (given(first) && given(second)) {
            return first + " tidak dipakai bersama " + second;
        }
    }
    return std::nullopt;
}

// The library's message serves just to find the option; its English words are not passed on. When
// it names no option of `app`, a general sentence is the answer.
std::string parseErrorText(const CLI::App& app, const CLI::ParseError& error) {
    const CLI::Option* option = namedOption(app, error.what());
    if (option == nullptr) {
        return "baris perintah tidak dapat dibaca";
    }
    const std::string name = option->get_name();
    // An option that takes no value can have been given one too many, so it is told apart here
    // from those that need a value, whose option text then says what is expected.
    if (option->get_expected_max() == 0 || option->get_type_size() == 0) {
        return name + " tidak menerima nilai";
    }
    return name + " memerlukan " + option->get_option_text();
}

} // namespace trelin::cli
