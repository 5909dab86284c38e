// trelin-scan and its terminal: the progress line on stderr, and Ctrl-C as the stop request.
//
// A Ctrl-C must reach the program while it scans, never before its handler is in place nor
// after the scan has ended. The tests hold the scan still instead of racing it: either its
// stderr is a terminal whose output is suspended (the first progress line blocks until the test
// resumes it), or its stdout is a small pipe the test reads only after the Ctrl-C (the rows fill
// it, and the scan cannot end before they are read).

#include "ScanRun.h"
#include "support/Eicar.h"
#include "support/Joined.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using trelin::testing::linesOf;
using trelin::testing::RunOptions;
using trelin::testing::ScanRun;
using trelin::testing::TempDir;

namespace {

using trelin::testing::joined;

using trelin::testing::Eicar;
const std::string ElapsedLine = "Elapsed : [0-9][0-9]:[0-5][0-9]:[0-5][0-9]";

std::string numbered(int i) {
    std::string digits = std::to_string(i);
    return joined("f", std::string(4 - digits.size(), '0'), digits, ".txt");
}

TEST(TrelinScanInterrupt, CtrlCStopsACleanScanWithTheStoppedOutcome) {
    TempDir dir;
    for (int i = 0; i < 50; ++i) {
        dir.write("scan/" + numbered(i), "clean");
    }
    RunOptions options;
    options.stderrTerminal = true;
    options.terminalStopped = true;
    ScanRun scan({dir / "scan"}, options);
    ASSERT_TRUE(scan.waitUntilCatchingInterrupt());
    ASSERT_TRUE(scan.signalAndWaitUntilTaken(SIGINT));
    const auto run = scan.finish();

    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exitCode, 130); // a stopped scan is no clean verdict
    // Held at its first yield, the scan stops while it still counts: nothing is examined.
    EXPECT_THAT(linesOf(run.out), ElementsAre("File Diperiksa : 0", StartsWith("Total File : "),
                                              "Virus Ditemukan : 0", MatchesRegex(ElapsedLine),
                                              "Proses dihentikan, tak ada virus ditemukan."));
}

TEST(TrelinScanTime, ElapsedIsTheRealTimeOfTheScanNotTheTicksItTook) {
    TempDir dir;
    dir.write("scan/a.txt", "clean");
    RunOptions options;
    options.stderrTerminal = true;
    options.terminalStopped = true;
    ScanRun scan({dir / "scan"}, options);
    ASSERT_TRUE(scan.waitUntilCatchingInterrupt());
    // Held at its first progress line: the clock ticks at most once meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    scan.resumeTerminal();
    const auto run = scan.finish();

    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exitCode, 0);
    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_THAT(lines[3], MatchesRegex("Elapsed : 00:00:0[3-9]"));
}

TEST(TrelinScanInterrupt, CtrlCAfterDetectionsKeepsEveryRowAndCountsThem) {
    TempDir dir;
    const int files = 300; // far more rows than the pipe holds
    for (int i = 0; i < files; ++i) {
        dir.write("scan/" + numbered(i), Eicar);
    }
    RunOptions options;
    options.stdoutPipeSize = 4096;
    ScanRun scan({dir / "scan"}, options);
    // The rows have filled the pipe: the scan runs, catches Ctrl-C, and waits to write a row.
    ASSERT_TRUE(scan.waitUntilBlockedWritingStdout());
    ASSERT_TRUE(scan.signalAndWaitUntilTaken(SIGINT));
    const auto run = scan.finish();

    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with('\n'));
    const auto lines = linesOf(run.out);
    ASSERT_GE(lines.size(), 6u);
    const std::size_t rows = lines.size() - 5;
    ASSERT_LT(rows, static_cast<std::size_t>(files));
    for (std::size_t i = 0; i < rows; ++i) {
        EXPECT_EQ(lines[i], "EICAR-Test-File\t" + dir.path() + "/scan/" +
                                numbered(static_cast<int>(i)) + "\t68\t")
            << "row " << i;
    }
    const std::string found = std::to_string(rows);
    EXPECT_THAT(std::vector(lines.end() - 5, lines.end()),
                ElementsAre(StartsWith("File Diperiksa : "),
                            "Total File : " + std::to_string(files), "Virus Ditemukan : " + found,
                            MatchesRegex(ElapsedLine),
                            "Proses dihentikan, " + found + " virus ditemukan."));
    const auto examined = std::stoul(lines[rows].substr(std::string("File Diperiksa : ").size()));
    EXPECT_GE(examined, rows);
    EXPECT_LT(examined, static_cast<std::size_t>(files));
}

TEST(TrelinScanInterrupt, CtrlCTermOrHangupDuringAScanWithAnActionDeletesAndMovesNothing) {
    // A closed terminal or a service manager's stop is the same way out as Ctrl-C.
    for (const auto& [signal, action] : {std::pair{SIGINT, "--hapus"},
                                         {SIGINT, "--karantina"},
                                         {SIGTERM, "--hapus"},
                                         {SIGTERM, "--karantina"},
                                         {SIGHUP, "--hapus"}}) {
        SCOPED_TRACE(std::string(action) + " stopped by signal " + std::to_string(signal));
        TempDir dir;
        const int files = 300;
        for (int i = 0; i < files; ++i) {
            dir.write("scan/" + numbered(i), Eicar);
        }
        RunOptions options;
        options.stdoutPipeSize = 4096;
        options.environment = {{"HOME", dir.makeFolder("home")}};
        ScanRun scan({action, dir / "scan"}, options);
        ASSERT_TRUE(scan.waitUntilBlockedWritingStdout()) << action;
        ASSERT_TRUE(scan.signalAndWaitUntilTaken(signal)) << action;
        const auto run = scan.finish();

        ASSERT_TRUE(run.exited) << action << ": ended by signal " << run.signal;
        // What was found stays in place, against the action asked for.
        EXPECT_EQ(run.exitCode, 3) << action;
        const auto lines = linesOf(run.out);
        ASSERT_FALSE(lines.empty()) << action;
        EXPECT_THAT(lines.back(), StartsWith("Proses dihentikan, ")) << action;
        EXPECT_THAT(linesOf(run.err), ElementsAre(HasSubstr("tidak ada file yang dihapus")))
            << action;
        for (int i = 0; i < files; ++i) {
            EXPECT_TRUE(std::filesystem::exists(dir / ("scan/" + numbered(i))))
                << action << " " << numbered(i);
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "home/Karantina")) << action;
    }
}

TEST(TrelinScanTerminal, DrawsOneProgressLineOnAStderrTerminalAndClearsIt) {
    TempDir dir;
    dir.write("scan/a\nb.txt", Eicar);
    for (int i = 0; i < 20; ++i) {
        dir.write("scan/" + numbered(i), "clean");
    }
    RunOptions options;
    options.stderrTerminal = true;
    const auto run = ScanRun({dir / "scan"}, options).finish();

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(linesOf(run.out),
                ElementsAre("EICAR-Test-File\t" + dir.path() + "/scan/a\\nb.txt\t68\t",
                            "File Diperiksa : 21", "Total File : 21", "Virus Ditemukan : 1",
                            MatchesRegex(ElapsedLine), "Pemeriksaan selesai, 1 virus ditemukan."));
    // Drawn in place: carriage returns and erases, never a line break nor a beep, and cleared
    // before the rows and the summary.
    EXPECT_THAT(run.err, HasSubstr("% Complete..."));
    EXPECT_EQ(run.err.find('\n'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\a'), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with("\r\x1b[K")) << run.err;
}

} // namespace
