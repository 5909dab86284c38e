// trelin-scan's options of the field, run on real trees: --kecualikan, --satu-sistem-berkas,
// --daftar-file and --hanya-terinfeksi.

#include "ScanRun.h"
#include "support/Eicar.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;
using trelin::testing::Eicar;
using trelin::testing::linesOf;
using trelin::testing::RunOptions;
using trelin::testing::runScan;
using trelin::testing::TempDir;

namespace {

// The row ends in a tab, and linesOf keeps it, so the expected text must carry it too.
std::string row(const std::string& path) {
    return "EICAR-Test-File\t" + path + "\t68\t";
}

// The summary lines after the rows: examined, total, found, skipped when not 0, the elapsed
// time, and the outcome.
std::vector<::testing::Matcher<const std::string&>> summary(int files, int found, int skipped,
                                                            const std::string& outcome) {
    // The same number is expected for examined and total; skipped entries are in neither.
    // summary(1, 0, 1, ...) expects 1, 1, 0 and then "Dilewati : 1".
    std::vector<::testing::Matcher<const std::string&>> lines = {
        ::testing::Eq("File Diperiksa : " + std::to_string(files)),
        ::testing::Eq("Total File : " + std::to_string(files)),
        ::testing::Eq("Virus Ditemukan : " + std::to_string(found))};
    // The callers compare whole outputs, so a line saying that 0 were skipped would fail the test.
    if (skipped > 0) {
        lines.push_back(::testing::Eq("Dilewati : " + std::to_string(skipped)));
    }
    lines.push_back(MatchesRegex("Elapsed : [0-9:]{8}"));
    lines.push_back(::testing::Eq(outcome));
    return lines;
}

// One run over a new tree. Every file of the tree is infected, so examined equals the size of
// found in each case. The order of found does not matter, as the test sorts it.
struct TreeCase {
    const char* label;
    std::vector<std::string> infected;  // files of the tree, below DIR/s, holding the test file
    std::vector<std::string> arguments; // before the folder DIR/s
    std::vector<std::string> found;     // rows, below DIR/s
    int examined;
    int skipped;
};

// Compares the whole stdout with the expected rows and summary, so a missing row, an extra row or
// a wrong order fails. Every case leaves some infected file in scope, hence exit code 1
// throughout.
TEST(TrelinScanScope, ExcludedEntriesAreSkippedNeverExamined) {
    const std::vector<std::string> tree = {
        "a/e.com",      "a/disk.iso",       "web/node_modules/p/e.com",
        "backup/e.com", "backup/old/e.com", "src/build/e.com",
        "build/e.com",  "x/y/cache/e.com"};
    const std::vector<TreeCase> cases = {
        {"plain", tree, {}, tree, 8, 0},
        {"a name at any depth",
         tree,
         {"--kecualikan", "*.iso"},
         {"a/e.com", "backup/e.com", "backup/old/e.com", "build/e.com", "src/build/e.com",
          "web/node_modules/p/e.com", "x/y/cache/e.com"},
         7,
         1},
        {"a folder by name",
         tree,
         {"--kecualikan", "node_modules", "--kecualikan", "cache"},
         {"a/disk.iso", "a/e.com", "backup/e.com", "backup/old/e.com", "build/e.com",
          "src/build/e.com"},
         6,
         2},
        {"what a folder holds",
         tree,
         {"--kecualikan", "backup/**"},
         {"a/disk.iso", "a/e.com", "build/e.com", "src/build/e.com", "web/node_modules/p/e.com",
          "x/y/cache/e.com"},
         6,
         2},
        {"the top folder's own",
         tree,
         {"--kecualikan", "/build"},
         {"a/disk.iso", "a/e.com", "backup/e.com", "backup/old/e.com", "src/build/e.com",
          "web/node_modules/p/e.com", "x/y/cache/e.com"},
         7,
         1},
        {"any depth with **",
         tree,
         {"--kecualikan", "**/build/*.com"},
         {"a/disk.iso", "a/e.com", "backup/e.com", "backup/old/e.com", "web/node_modules/p/e.com",
          "x/y/cache/e.com"},
         6,
         2},
        {"a pattern that matches nothing", tree, {"--kecualikan", "*.zip"}, tree, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        for (const auto& file : c.infected) {
            dir.write("s/" + file, Eicar);
        }
        auto arguments = c.arguments;
        arguments.push_back(dir / "s");
        const auto run = runScan(arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<::testing::Matcher<const std::string&>> expected;
        auto found = c.found;
        std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
            // The walk's order: a folder's files before its subfolders, names by their bytes.
            const auto folderOf = [](const std::string& p) {
                // "backup/old/e.com" gives "backup/old/". The slash is kept so that "a/" is no
                // prefix of "ab/". Without any slash, npos + 1 wraps to 0 and the folder is empty,
                // which puts top-level files first.
                return p.substr(0, p.rfind('/') + 1);
            };
            if (folderOf(a) == folderOf(b)) {
                return a < b;
            }
            // When a lies somewhere below b's folder, b comes first: "backup/z.com" goes before
            // "backup/old/e.com", although z sorts after o.
            if (folderOf(a).starts_with(folderOf(b))) {
                return false;
            }
            if (folderOf(b).starts_with(folderOf(a))) {
                return true;
            }
            return a < b;
        });
        for (const auto& file : found) {
            expected.push_back(::testing::Eq(row(dir / ("s/" + file))));
        }
        const auto lines =
            summary(c.examined, static_cast<int>(c.found.size()), c.skipped,
                    "Pemeriksaan selesai, " + std::to_string(c.found.size()) + " virus ditemukan.");
        expected.insert(expected.end(), lines.begin(), lines.end());
        EXPECT_THAT(linesOf(run.out), ElementsAreArray(expected));
    }
}

TEST(TrelinScanScope, AnExcludedFolderThatCannotBeReadIsNoError) {
    // Root passes over permission bits, so mode 0 would not make the folder unreadable.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    TempDir dir;
    dir.write("s/clean.txt", "clean");
    dir.write("s/locked/e.com", Eicar);
    // Mode 0 stops the listing of the folder. The mode is put back before the last checks, so that
    // the folder's contents can be removed again.
    ASSERT_EQ(::chmod((dir / "s/locked").c_str(), 0), 0);
    // This run shows that the folder does cause an error, exit code 2, when it is not excluded;
    // otherwise the 0 below would prove nothing.
    const auto unexcluded = runScan({dir / "s"});
    EXPECT_EQ(unexcluded.exitCode, 2);
    const auto run = runScan({"--kecualikan", "locked", dir / "s"});
    ::chmod((dir / "s/locked").c_str(), 0700);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // One file examined, clean.txt, and one entry skipped: the folder itself, since what it holds
    // cannot be listed.
    EXPECT_THAT(linesOf(run.out), ElementsAreArray(summary(
                                      1, 0, 1, "Pemeriksaan selesai, tak ada virus ditemukan.")));
}

// /dev/shm is a file system of its own below /dev on Linux: a tree with a mount point that
// needs no privilege to write to.
TEST(TrelinScanScope, OneFileSystemDoesNotEnterAMountPoint) {
    struct stat dev {};
    struct stat shm {};
    // Different device numbers show that /dev/shm is a mount of its own; without that there would
    // be no boundary to stop at.
    if (::stat("/dev", &dev) != 0 || ::stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev ||
        ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no writable /dev/shm of its own";
    }
    TempDir planted("/dev/shm");
    const auto infected = planted.write("e.com", Eicar);
    // Without the option the file below the mount point is found.
    const auto crossing = runScan({"--hanya-terinfeksi", "/dev"});
    // The contents of /dev differ between machines, so this test looks for single lines and leaves
    // the exit code and the full output alone.
    EXPECT_THAT(linesOf(crossing.out), ::testing::Contains(row(infected)));

    const auto run = runScan({"--satu-sistem-berkas", "/dev"});
    EXPECT_THAT(linesOf(run.out), ::testing::Not(::testing::Contains(row(infected))));
    // /dev/shm accounts for at least one skipped entry; other mounts below /dev may add more, so
    // any number from 1 up is accepted.
    EXPECT_THAT(linesOf(run.out), ::testing::Contains(MatchesRegex("Dilewati : [1-9][0-9]*")));
}

TEST(TrelinScanScope, AListOfFilesScansExactlyTheFilesItNames) {
    TempDir dir;
    const auto named = dir.write("s/named.com", Eicar);
    // The unnamed files are infected as well, so scanning a whole folder instead of the listed
    // names would show up as extra rows.
    dir.write("s/unnamed.com", Eicar);
    const auto deep = dir.write("s/sub/deep.com", Eicar);
    dir.write("s/sub/unnamed.com", Eicar);
    // The name starts like an option and contains a newline, which a list separated by newlines
    // could not hold.
    const auto dashed = dir.write("s/-dash\nnewline.com", Eicar);
    dir.write("real/e.com", Eicar);
    // Both links lead to an infected file, so following either one would add a row.
    fs::create_directory_symlink(dir / "real", dir / "s/via");
    fs::create_symlink(dir / "real/e.com", dir / "s/link.com");
    // Names end in a null byte, and the s suffix keeps the whole literal; a plain C string would
    // stop after named.com. A name starting with a digit from 0 to 7 must not follow \0 directly,
    // as the digit would become part of the escape.
    const std::string list = "named.com\0./sub/../sub/deep.com\0-dash\nnewline.com\0via/e.com\0"
                             "link.com\0sub\0missing.com\0\0"s;
    dir.write("list", list);
    RunOptions options;
    // The listed names are relative and are resolved from here, though the expected rows and
    // messages carry paths below dir.
    options.workingFolder = dir / "s";

    const auto run = runScan({"--daftar-file", dir / "list"}, options);
    // Found files outweigh unreadable ones: the code is 1 although two names could not be read.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // Seven names give three rows, and via/e.com and missing.com are the two unreadable ones. The
    // newline in a name is written as a backslash and n, so each row stays on one line.
    EXPECT_THAT(
        linesOf(run.out),
        ElementsAreArray(std::vector<::testing::Matcher<const std::string&>>{
            ::testing::Eq(row(named)), ::testing::Eq(row(deep)),
            ::testing::Eq(row(dir / "s/-dash\\nnewline.com")), ::testing::Eq("File Diperiksa : 4"),
            ::testing::Eq("Total File : 4"), ::testing::Eq("Virus Ditemukan : 3"),
            ::testing::Eq("Dilewati : 1"), MatchesRegex("Elapsed : [0-9:]{8}"),
            ::testing::Eq("Pemeriksaan selesai, 3 virus ditemukan. 2 tidak dapat "
                          "dibaca.")}));
    // No link is followed: not in a folder on the way, not in the name itself (counted only).
    EXPECT_THAT(linesOf(run.err),
                ElementsAreArray({"trelin-scan: " + (dir / "s/via/e.com") +
                                      ": tidak dapat dibaca, ada tautan simbolis di jalurnya",
                                  "trelin-scan: " + (dir / "s/missing.com") +
                                      ": tidak dapat dibaca, tidak ditemukan"}));
    (void)dashed;

    // From stdin, as find writes it.
    RunOptions piped = options;
    piped.program = "/bin/sh";
    // With sh -c, the argument after the script becomes $0, so the scanner's path needs no quoting
    // inside the script. The exit code of a pipeline is that of its last command, here the
    // scanner.
    const auto fromFind = runScan(
        {"-c", "find . -name 'named.com' -print0 | \"$0\" --daftar-file - --hanya-terinfeksi",
         trelin::testing::scannerPath()},
        piped);
    EXPECT_EQ(fromFind.exitCode, 1) << fromFind.err;
    EXPECT_THAT(linesOf(fromFind.out), ElementsAreArray({row(named)}));
}

TEST(TrelinScanScope, OnlyInfectedWritesTheRowsAlone) {
    TempDir dir;
    const auto infected = dir.write("s/e.com", Eicar);
    dir.write("s/clean.txt", "clean");
    auto run = runScan({"--hanya-terinfeksi", dir / "s"});
    EXPECT_EQ(run.exitCode, 1);
    // The raw text is compared, not its lines, so even an extra empty line at the end would fail.
    EXPECT_EQ(run.out, row(infected) + "\n");

    dir.write("c/clean.txt", "clean");
    // With nothing found, stdout is completely empty and only the exit code tells the outcome.
    run = runScan({"--hanya-terinfeksi", dir / "c"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");

    // The action's status goes to stderr: stdout stays the rows.
    RunOptions options;
    // The run gets a home folder inside dir in place of the user's own.
    options.environment = {{"HOME", dir.makeFolder("home")}};
    // This run comes last because it takes the infected file away, which the first run needs in
    // place.
    run = runScan({"--hanya-terinfeksi", "--karantina", dir / "s"}, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, row(infected) + "\n");
    // Exactly one line is expected on stderr, and only its beginning is fixed.
    EXPECT_THAT(linesOf(run.err), ::testing::ElementsAre(::testing::StartsWith("trelin-scan: ")));
    EXPECT_FALSE(fs::exists(infected));
}

} // namespace
