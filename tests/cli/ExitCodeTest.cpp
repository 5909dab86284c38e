// trelin-scan's exit code for every kind of ending, with and without an action: the contract a
// script relies on. Permissions must stop the program here, so as root it runs without the
// capabilities that override them.

#include "ScanRun.h"
#include "support/Eicar.h"
#include "support/TempDir.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using trelin::testing::linesOf;
using trelin::testing::RunOptions;
using trelin::testing::RunResult;
using trelin::testing::ScanRun;
using trelin::testing::TempDir;

namespace {

using trelin::testing::Eicar;

// The folders a case closes, opened again before the temporary folder is removed.
class ClosedFolders {
public:
    ~ClosedFolders() {
        for (const auto& folder : m_folders) {
            ::chmod(folder.c_str(), 0755);
        }
    }
    void close(const std::string& folder, mode_t mode) {
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        m_folders.push_back(folder);
    }

private:
    std::vector<std::string> m_folders;
};

struct Tree {
    TempDir& dir;
    ClosedFolders& closed;

    // A folder no one without override rights may list, holding a virus.
    void unreadableFolder() {
        dir.write("scan/locked/virus.txt", Eicar);
        closed.close(dir / "scan/locked", 0);
    }
    // A virus in a folder no one without override rights may change.
    void virusInReadOnlyFolder() {
        dir.write("scan/readonly/virus.txt", Eicar);
        closed.close(dir / "scan/readonly", 0555);
    }
};

struct ExitCase {
    const char* label;
    std::function<void(Tree&)> build;
    bool interrupted; // Ctrl-C while the scan runs
    int plain;        // without an action
    int hapus;        // with --hapus
    int karantina;    // with --karantina
    // Done to the tree while the scan is held at its start.
    std::function<void(const TempDir&)> whileScanning = {};
};

void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.label;
}

class TrelinScanExitCode : public ::testing::TestWithParam<ExitCase> {};

// The program and the arguments before trelin-scan's own: as root, setpriv takes away the
// capabilities that pass every permission check.
std::vector<std::string> withoutOverride(RunOptions& options) {
    if (::geteuid() != 0) {
        return {};
    }
    for (const char* setpriv : {"/usr/bin/setpriv", "/bin/setpriv"}) {
        if (::access(setpriv, X_OK) == 0) {
            const std::string scanner = options.program;
            options.program = setpriv;
            return {"--bounding-set=-dac_override,-dac_read_search", "--", scanner};
        }
    }
    return {};
}

RunResult runCase(const ExitCase& c, const TempDir& dir, const std::string& action) {
    RunOptions options;
    options.environment = {{"HOME", dir.makeFolder("home")}};
    std::vector<std::string> arguments = withoutOverride(options);
    if (::geteuid() == 0 && arguments.empty()) {
        ADD_FAILURE() << "setpriv (util-linux) is needed to run without override rights";
    }
    if (!action.empty()) {
        arguments.push_back(action);
    }
    arguments.insert(arguments.end(), {"--database", dir / "Trelin.db", dir / "scan"});
    if (!c.interrupted && !c.whileScanning) {
        return trelin::testing::runScan(arguments, options);
    }
    // Held at its first progress line, before anything is examined.
    options.stderrTerminal = true;
    options.terminalStopped = true;
    ScanRun scan(arguments, options);
    EXPECT_TRUE(scan.waitUntilCatchingInterrupt());
    if (c.whileScanning) {
        c.whileScanning(dir);
        scan.resumeTerminal();
    }
    if (c.interrupted) {
        EXPECT_TRUE(scan.signalAndWaitUntilTaken(SIGINT));
    }
    return scan.finish();
}

TEST_P(TrelinScanExitCode, TellsEachEndingApartWithAndWithoutAnAction) {
    const auto& c = GetParam();
    for (const auto& [action, expected] : {std::pair<std::string, int>{"", c.plain},
                                           {"--hapus", c.hapus},
                                           {"--karantina", c.karantina}}) {
        SCOPED_TRACE(action.empty() ? std::string("no action") : action);
        TempDir dir;
        ClosedFolders closed;
        dir.write("scan/clean.txt", "clean");
        dir.write("Trelin.db", "6851CF3C:EICAR-Test-File\r\nSelesai:Selesai\r\n");
        Tree tree{dir, closed};
        c.build(tree);

        const auto run = runCase(c, dir, action);

        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.err;
        EXPECT_EQ(run.exitCode, expected) << run.out << run.err;
        // The outcome in words is always the last line.
        const auto lines = linesOf(run.out);
        ASSERT_FALSE(lines.empty());
        if (expected == 130) {
            EXPECT_THAT(lines, Contains("Proses dihentikan, tak ada virus ditemukan."));
        }
        if (expected == 2 && !c.whileScanning) {
            EXPECT_THAT(lines, Contains(EndsWith(" 1 tidak dapat dibaca.")));
            EXPECT_THAT(linesOf(run.err),
                        Contains(HasSubstr(dir / "scan/locked/: tidak dapat dibaca")));
        }
        if (c.whileScanning) {
            EXPECT_THAT(lines, Contains(EndsWith(" Deteksi CRC tidak berjalan lengkap.")));
            // stderr is the terminal here, where the progress line shares it
            EXPECT_THAT(run.err, HasSubstr("trelin-scan: database tidak ditemukan di tengah "
                                           "pemeriksaan: " +
                                           (dir / "Trelin.db") +
                                           "; 1 file tidak dapat diperiksa dengan CRC"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TrelinScanExitCode,
    ::testing::Values(
        ExitCase{"Clean", [](Tree&) {}, false, 0, 0, 0},
        ExitCase{"Found", [](Tree& tree) { tree.dir.write("scan/virus.txt", Eicar); }, false, 1, 1,
                 1},
        // nothing found, but not everything was looked at
        ExitCase{"Unreadable", [](Tree& tree) { tree.unreadableFolder(); }, false, 2, 2, 2},
        ExitCase{"FoundWinsOverUnreadable",
                 [](Tree& tree) {
                     tree.dir.write("scan/virus.txt", Eicar);
                     tree.unreadableFolder();
                 },
                 false, 1, 1, 1},
        ExitCase{"ActionFails", [](Tree& tree) { tree.virusInReadOnlyFolder(); }, false, 1, 3, 3},
        ExitCase{"ActionFailsWinsOverUnreadable",
                 [](Tree& tree) {
                     tree.virusInReadOnlyFolder();
                     tree.unreadableFolder();
                 },
                 false, 1, 3, 3},
        ExitCase{"Stopped", [](Tree&) {}, true, 130, 130, 130},
        // every file after it went unchecked against the database
        ExitCase{
            "DatabaseDeletedMidScan", [](Tree&) {}, false, 2, 2, 2,
            [](const TempDir& dir) { ASSERT_TRUE(std::filesystem::remove(dir / "Trelin.db")); }}),
    [](const auto& test) { return std::string(test.param.label); });

// Ctrl-C once the scan has met folders it could not read: stopped wins over incomplete, as the
// table says. Held still by its stderr, a small pipe the unreadable folders' lines fill.
TEST(TrelinScanExitCodeOrder, CtrlCAfterUnreadableFoldersIsStoppedNotAnError) {
    TempDir dir;
    ClosedFolders closed;
    for (int i = 0; i < 200; ++i) {
        const std::string folder = "scan/locked" + std::to_string(1000 + i);
        dir.write(folder + "/clean.txt", "clean");
        closed.close(dir / folder, 0);
    }
    RunOptions options;
    options.stderrPipeSize = 4096;
    std::vector<std::string> arguments = withoutOverride(options);
    if (::geteuid() == 0 && arguments.empty()) {
        GTEST_SKIP() << "setpriv (util-linux) is needed to run without override rights";
    }
    arguments.push_back(dir / "scan");
    ScanRun scan(arguments, options);
    ASSERT_TRUE(scan.waitUntilBlockedWritingStderr());
    ASSERT_TRUE(scan.signalAndWaitUntilTaken(SIGINT));
    const auto run = scan.finish();

    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exitCode, 130);
    const auto lines = linesOf(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), HasSubstr("Proses dihentikan, tak ada virus ditemukan."));
    EXPECT_THAT(lines.back(), HasSubstr("tidak dapat dibaca."));
}

// A folder it cannot read whose name holds ESC, a newline and a tab: its one line on stderr
// says so with every control byte escaped, so the name can neither split the line nor command
// the terminal.
TEST(TrelinScanUnreadableNames, AControlByteInANameIsEscapedOnItsOneLine) {
    TempDir dir;
    ClosedFolders closed;
    const std::string name = "a\x1b[2J\nb\tc";
    dir.write("scan/" + name + "/virus.txt", Eicar);
    closed.close(dir / ("scan/" + name), 0);
    RunOptions options;
    std::vector<std::string> arguments = withoutOverride(options);
    if (::geteuid() == 0 && arguments.empty()) {
        GTEST_SKIP() << "setpriv (util-linux) is needed to run without override rights";
    }
    arguments.push_back(dir / "scan");
    const auto run = trelin::testing::runScan(arguments, options);

    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(linesOf(run.err), ::testing::ElementsAre("trelin-scan: " + dir.path() +
                                                         "/scan/a\\x1B[2J\\nb\\tc/: tidak "
                                                         "dapat dibaca, akses ditolak"));
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
}

} // namespace
