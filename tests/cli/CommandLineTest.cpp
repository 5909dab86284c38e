// trelin-scan's command line in Indonesian: every refusal has its exact line and exit code 2,
// and nothing of the parser's own English reaches the user.

#include "ScanRun.h"
#include "cli/CommandLineWords.h"
#include "support/Eicar.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using trelin::testing::linesOf;
using trelin::testing::RunResult;
using trelin::testing::runScan;
using trelin::testing::TempDir;

// Words of CLI11's own messages and help; none may be shown.
const std::vector<std::string> ParserWords = {
    "Usage",    "Options",  "Positionals", "Excludes",  "Needs",       "TEXT",
    "required", "excludes", "requires",    "expected",  "argument",    "missing",
    "Run with", "At least", "At Most",     "Could not", "not allowed", "Subcommand"};

// The search is a case-sensitive substring match, so "requires" is caught inside a longer sentence
// while a lower-case "usage" is not. Both streams are searched because help goes to stdout and
// refusals to stderr. EXPECT keeps the loop going after a hit, so one run names all the words that
// leaked, each with the label of its command line.
void expectNoParserWords(const RunResult& run, const std::string& label) {
    for (const auto& word : ParserWords) {
        EXPECT_EQ(run.out.find(word), std::string::npos) << label << ": " << word;
        EXPECT_EQ(run.err.find(word), std::string::npos) << label << ": " << word;
    }
}

// GoogleTest builds a new fixture for each TEST_F, so each test starts with its own folder and
// what one test writes is not there for the next.
class TrelinScanCommandLine : public ::testing::Test {
protected:
    TrelinScanCommandLine() {
        dir.write("scan/eicar.com", trelin::testing::Eicar); // found if anything were scanned
        // The list is empty but must exist: a refusal of "--daftar-file DIR/list" then comes from
        // the conflict with another argument and not from an unreadable list, which the case with
        // DIR/no-list covers.
        dir.write("list", "");
    }

    // `arguments` with "DIR" replaced by the test folder.
    std::vector<std::string> inDir(std::vector<std::string> arguments) const {
        // The vector is taken by value, so the caller's table stays as written. One replacement is
        // made per argument, the first "DIR" found: with the test folder at /tmp/t, "DIR/scan"
        // becomes "/tmp/t/scan". A second "DIR" in the same argument would stay.
        for (auto& argument : arguments) {
            if (const auto at = argument.find("DIR"); at != std::string::npos) {
                argument.replace(at, 3, dir.path());
            }
        }
        return arguments;
    }

    TempDir dir;
};

// One refused command line. Both members may hold "DIR", and both go through inDir before use, so
// the expected line can quote a path of the test folder.
struct BadLine {
    std::vector<std::string> arguments;
    std::string line; // the one line on stderr, after "trelin-scan: "
};

TEST_F(TrelinScanCommandLine, EachBadCommandLineHasItsOwnLineAndExitsTwo) {
    // The two last cases expect no "(lihat --help)": there the command line is well formed and a
    // file or folder is absent. In the cases with ESC and a newline the doubled backslash stands
    // for one printed backslash, so the expected text holds the escaped form and not the raw byte.
    // "--musnahkan" followed by "--" must count as a missing NAMA, not as a name of two dashes.
    const std::vector<BadLine> cases = {
        {{"--bogus", "DIR/scan"}, "opsi tidak dikenal: --bogus (lihat --help)"},
        {{"-z", "DIR/scan"}, "opsi tidak dikenal: -z (lihat --help)"},
        {{"--bo\x1b[2Jgus", "DIR/scan"}, "opsi tidak dikenal: --bo\\x1B[2Jgus (lihat --help)"},
        {{"DIR/scan", "--hapus", "--karantina"},
         "--hapus tidak dipakai bersama --karantina (lihat --help)"},
        {{"--database"}, "--database memerlukan FILE (lihat --help)"},
        {{"DIR/scan", "--kecualikan"}, "--kecualikan memerlukan POLA (lihat --help)"},
        {{"--daftar-file"}, "--daftar-file memerlukan FILE (lihat --help)"},
        {{"--ke"}, "--ke memerlukan FOLDER (lihat --help)"},
        {{"--hapus=ya", "DIR/scan"}, "--hapus tidak menerima nilai (lihat --help)"},
        {{"--musnahkan", "a_vir", "--ke", "DIR"},
         "--ke hanya dipakai bersama --pulihkan (lihat --help)"},
        {{"--tanpa-tanda-tangan"},
         "--tanpa-tanda-tangan hanya dipakai bersama --perbarui (lihat --help)"},
        {{"--perbarui", "a.db", "--perbarui", "b.db"},
         "--perbarui hanya boleh diberikan sekali (lihat --help)"},
        {{"--daftar-file", "DIR/list", "DIR/scan"},
         "FOLDER tidak dipakai bersama --daftar-file (lihat --help)"},
        {{"--daftar-file", "DIR/list", "--satu-sistem-berkas"},
         "--satu-sistem-berkas tidak dipakai bersama --daftar-file (lihat --help)"},
        {{"--daftar-karantina", "--kecualikan", "*.iso"},
         "--kecualikan tidak dipakai bersama --daftar-karantina (lihat --help)"},
        {{"--versi-database", "--hanya-terinfeksi"},
         "--hanya-terinfeksi tidak dipakai bersama --versi-database (lihat --help)"},
        {{"--pulihkan", "a_vir", "--database", "x.db"},
         "--database tidak dipakai bersama --pulihkan (lihat --help)"},
        {{"--perbarui", "a.db", "--batalkan-pembaruan"},
         "--perbarui tidak dipakai bersama --batalkan-pembaruan (lihat --help)"},
        {{"--pulihkan"}, "--pulihkan memerlukan NAMA (lihat --help)"},
        {{"--musnahkan", "--"}, "--musnahkan memerlukan NAMA (lihat --help)"},
        {{}, "FOLDER diperlukan (lihat --help)"},
        {{"--kecualikan", "", "DIR/scan"}, "--kecualikan: pola kosong (lihat --help)"},
        {{"--kecualikan", "/", "DIR/scan"}, "--kecualikan: pola kosong (lihat --help)"},
        {{"--daftar-file", ""}, "--daftar-file: nama file kosong (lihat --help)"},
        {{"--daftar-file", "DIR/no-list"}, "daftar file tidak dapat dibaca: DIR/no-list"},
        {{"DIR/no\nsuch"}, "folder atau file tidak ditemukan: DIR/no\\nsuch"},
    };
    for (const auto& c : cases) {
        const auto arguments = inDir(c.arguments);
        std::string label;
        for (const auto& argument : arguments) {
            label += argument + " ";
        }
        SCOPED_TRACE(label);
        const auto run = runScan(arguments);
        // A program ended by a signal has no exit code to compare, so this ASSERT leaves the whole
        // test and the remaining cases do not run. The EXPECT checks below let the loop go on.
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 2);
        // An empty stdout also shows that nothing was scanned: most cases name the folder with the
        // EICAR file, and a scan would have reported it.
        EXPECT_EQ(run.out, "");
        // inDir works on a vector, so the single line is wrapped in one and taken out again.
        // ElementsAre with one matcher also fails on a second line, such as a message the parser
        // added itself.
        EXPECT_THAT(linesOf(run.err), ElementsAre("trelin-scan: " + inDir({c.line}).front()));
        expectNoParserWords(run, label);
    }
}

// Every pair the command line refuses, each with both of its arguments and nothing else.
TEST_F(TrelinScanCommandLine, EveryExclusionItEnforcesIsRefusedInItsOwnWords) {
    // Gives each argument the value it needs, so that the pair is what gets refused and not a
    // missing value. An option that takes a value and is not named here falls through to the last
    // return and goes out bare. A new one in the list of pairs therefore needs a branch here.
    const auto argumentsFor = [&](const std::string& name) -> std::vector<std::string> {
        if (name == "FOLDER") {
            return {dir / "scan"};
        }
        if (name == "--database" || name == "--perbarui" || name == "--daftar-file" ||
            name == "--log") {
            return {name, dir / "list"};
        }
        if (name == "--kecualikan") {
            return {name, "*.iso"};
        }
        if (name == "--pulihkan" || name == "--musnahkan") {
            return {name, "a_vir"};
        }
        return {name};
    };
    // The pairs come from the program's own list, so a pair added there is tested without a change
    // here. An empty list would let the loop pass without checking anything, hence the assertion
    // below.
    const auto pairs = trelin::cli::exclusiveArguments();
    ASSERT_FALSE(pairs.empty());
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(first + " " + second);
        // The second first, so the line does not depend on their order; but never right after
        // --riwayat, whose ID is optional and would take the path.
        auto arguments = argumentsFor(second);
        const auto more = argumentsFor(first);
        // For the pair --hapus and --karantina this runs "--karantina --hapus" and still expects
        // the line to begin with --hapus. If the second is --riwayat, the first goes in front:
        // "DIR/scan --riwayat".
        arguments.insert(second == "--riwayat" ? arguments.begin() : arguments.end(), more.begin(),
                         more.end());
        const auto run = runScan(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(linesOf(run.err),
                    ElementsAre("trelin-scan: " + first + " tidak dipakai bersama " + second +
                                " (lihat --help)"));
    }
}

TEST_F(TrelinScanCommandLine, TheHelpAndTheVersionAreIndonesianToo) {
    const auto help = runScan({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Pemakaian: trelin-scan [OPSI] FOLDER...\n")) << help.out;
    EXPECT_NE(help.out.find("\nOpsi:\n"), std::string::npos);
    expectNoParserWords(help, "--help");
    for (const char* option : {"--kecualikan POLA", "--satu-sistem-berkas", "--daftar-file FILE",
                               "--hanya-terinfeksi"}) {
        // The newline and two spaces in front tie the match to the start of an option's own line,
        // so a mention inside another option's text does not count. The space behind it makes sure
        // the name and its value word end there and that text follows.
        EXPECT_NE(help.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    expectNoParserWords(runScan({"--version"}), "--version");
}

TEST_F(TrelinScanCommandLine, APathAfterDashesMayBeginWithADash) {
    dir.write("-dash/eicar.com", trelin::testing::Eicar);
    trelin::testing::RunOptions options;
    // The path has to be relative for its first character to be a dash, since an absolute one
    // begins with a slash. Running in the test folder makes "-dash" name the folder written above.
    options.workingFolder = dir.path();
    const auto run = runScan({"--", "-dash"}, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The report gives the full path although the argument was relative. 68 is the length in bytes
    // of the EICAR test string, and the line ends in a tab with nothing after it.
    EXPECT_EQ(linesOf(run.out).front(), "EICAR-Test-File\t" + (dir / "-dash/eicar.com") + "\t68\t");
}

} // namespace
