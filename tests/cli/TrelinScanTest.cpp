// trelin-scan run as a real process on real trees: its output, its exit codes, its messages.

#include "ScanRun.h"
#include "signatures/ChecksumText.h"
#include "signatures/Crc32.h"
#include "support/ChildProcess.h"
#include "support/DatabaseLinks.h"
#include "support/Eicar.h"
#include "support/Joined.h"
#include "support/TempDir.h"

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <span>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using trelin::testing::ChildProcess;
using trelin::testing::copyOfSleep;
using trelin::testing::killedBy;
using trelin::testing::linesOf;
using trelin::testing::RunOptions;
using trelin::testing::RunResult;
using trelin::testing::runScan;
using trelin::testing::TempDir;

namespace {

// The anti-malware test file, 68 bytes.
using trelin::testing::Eicar;
using trelin::testing::joined;

// Last summary line of a run that detected nothing. With detections the line holds a count
// instead, as in "Pemeriksaan selesai, 3 virus ditemukan.", so these tests spell it out.
const std::string Clean = "Pemeriksaan selesai, tak ada virus ditemukan.";

// Every field is followed by a tab, the last one too: row("A", "/t/x", 68) gives "A\t/t/x\t68\t".
// The path goes in as it is, without the escaping the scanner applies, so a test whose path holds
// control bytes or a backslash has to write its expected row by hand.
std::string row(const std::string& name, const std::string& path, std::uint64_t size) {
    return name + "\t" + path + "\t" + std::to_string(size) + "\t";
}

// What a scan printed: its rows, then the five lines of the summary.
struct Report {
    // One line for each detected file, in the order printed. The matchers used on it are mostly
    // ElementsAre, so that order is checked as well.
    std::vector<std::string> rows;
    std::vector<std::string> summary;
};

// Splits from the end, because the number of rows varies while the summary is fixed at five lines:
// 8 lines give 3 rows and 5 summary lines. It does not suit runs with --hapus or --karantina,
// whose last line tells what was done with the files; those tests look at linesOf(run.out).back().
Report reportOf(const RunResult& run) {
    // Checked before splitting, so that a last line cut short before its line feed is noticed. The
    // check is not fatal and the report is still built.
    EXPECT_TRUE(run.out.ends_with('\n')) << run.out;
    auto lines = linesOf(run.out);
    Report report;
    // The subtraction is on an unsigned type and would wrap with fewer than five lines. Here rows
    // becomes 0 then, every line lands in the summary, and summaryIs fails on the number of
    // elements instead of the iterators running out of range.
    const std::size_t rows = lines.size() >= 5 ? lines.size() - 5 : 0;
    report.rows.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(rows));
    report.summary.assign(lines.begin() + static_cast<std::ptrdiff_t>(rows), lines.end());
    return report;
}

// Matches exactly five lines in this order. The elapsed time differs between runs, so only its
// form is checked: 00:00:07 fits, while 00:61:00 does not, as minutes and seconds stop at 59.
auto summaryIs(int examined, int total, int found, const std::string& status) {
    return ElementsAre("File Diperiksa : " + std::to_string(examined),
                       "Total File : " + std::to_string(total),
                       "Virus Ditemukan : " + std::to_string(found),
                       MatchesRegex("Elapsed : [0-9][0-9]:[0-5][0-9]:[0-5][0-9]"), status);
}

// The key a database line needs in front of its colon for the file at `path` to be detected. It is
// computed with the engine's own crc32 and checksumText, so a test can list a file whose bytes it
// does not know beforehand. checksumText takes a signed value, hence the cast: a CRC with its top
// bit set goes in as a negative number.
std::string crcKeyOf(const std::string& path) {
    const std::string content = trelin::testing::readFileBytes(path);
    const auto crc = trelin::signatures::crc32(std::as_bytes(std::span(content)));
    return trelin::signatures::checksumText(static_cast<std::int32_t>(crc));
}

// GoogleTest builds a new fixture object for each test, so each one starts with a TempDir of its
// own and may reuse names such as scan/ freely.
class TrelinScan : public ::testing::Test {
protected:
    TempDir dir;
};

// ---------------------------------------------------------------------------------------------
// Results

TEST_F(TrelinScan, ACleanFolderPrintsOnlyTheSummaryAndExitsZero) {
    // One plain file, one hidden, one two folders down: the expected count of 3 holds only if
    // hidden files are examined and subfolders are entered. The folder "empty" lies outside scan/
    // and is left for the second run.
    dir.write("scan/a.txt", "hello");
    dir.write("scan/.hidden", "h");
    dir.write("scan/sub/deeper/b.bin", std::string(1000, 'b'));
    dir.makeFolder("empty");

    auto run = runScan({dir / "scan"});
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    auto report = reportOf(run);
    EXPECT_THAT(report.rows, IsEmpty());
    EXPECT_THAT(report.summary, summaryIs(3, 3, 0, Clean));
    EXPECT_EQ(run.err, "") << "stderr is no terminal here";

    // A folder without files is a valid thing to scan: zero examined, the same closing line and
    // exit code 0, not an error.
    run = runScan({dir / "empty"});
    EXPECT_EQ(run.exitCode, 0);
    report = reportOf(run);
    EXPECT_THAT(report.rows, IsEmpty());
    EXPECT_THAT(report.summary, summaryIs(0, 0, 0, Clean));
}

// The three detected files differ only in their line ending, which gives 68, 69 and 70 bytes. All
// five files count as examined, three as found, and one detection is enough for exit code 1. No
// --database is given, so this also depends on the Trelin.db that the scanner finds by itself.
TEST_F(TrelinScan, FindsTheTestFileInItsThreeFormsWithTheShippedDatabase) {
    dir.write("scan/1.com", Eicar);
    dir.write("scan/2-lf.txt", Eicar + "\n");
    dir.write("scan/sub/3-crlf.txt", Eicar + "\r\n");
    dir.write("scan/4-longer.txt", Eicar + "\r\n\r\n"); // a checksum the database does not list
    dir.write("scan/5-clean.txt", "nothing");

    const auto run = runScan({dir / "scan"});
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 1);
    const auto report = reportOf(run);
    EXPECT_THAT(report.rows, ElementsAre(row("EICAR-Test-File", dir / "scan/1.com", 68),
                                         row("EICAR-Test-File", dir / "scan/2-lf.txt", 69),
                                         row("EICAR-Test-File", dir / "scan/sub/3-crlf.txt", 70)));
    EXPECT_THAT(report.summary, summaryIs(5, 5, 3, "Pemeriksaan selesai, 3 virus ditemukan."));
    EXPECT_EQ(run.err, "");
}

TEST_F(TrelinScan, PrintsCanonicalAbsolutePathsWhateverFormTheFolderIsGivenIn) {
    dir.write("real/scan/eicar.txt", Eicar);
    // A relative link target is resolved from the folder holding the link, not from the test's
    // working folder: dir/link leads to dir/real/scan and dir/up to dir/real.
    fs::create_directory_symlink("real/scan", dir / "link");
    fs::create_directory_symlink("real", dir / "up");
    const std::string expected = row("EICAR-Test-File", dir / "real/scan/eicar.txt", 68);

    // Seven spellings of one folder: with dots, with a trailing slash, through a link as the last
    // part or in the middle. Each has to give the very same row, because the path printed is the
    // resolved one and not the argument.
    for (const std::string& folder :
         {std::string("real/scan"), std::string("./real/../real/scan/"), std::string("link"),
          std::string("up/scan"), dir / "link", dir / "up/scan/", dir / "up/../real/scan"}) {
        RunOptions options;
        // The first four forms are relative and mean something only from here; the three absolute
        // ones do not depend on it.
        options.workingFolder = dir.path();
        const auto run = runScan({folder}, options);
        EXPECT_EQ(run.exitCode, 1) << folder << "\n" << run.err;
        EXPECT_THAT(reportOf(run).rows, ElementsAre(expected)) << folder;
    }
}

TEST_F(TrelinScan, ScansSeveralFoldersAndFilesInOneReport) {
    dir.write("one/eicar.com", Eicar);
    dir.write("two/clean.txt", "clean");
    dir.write("loose/alone.com", Eicar);
    dir.write("loose/beside.com", Eicar); // not named: not scanned
    // dir/via leads to dir/loose, so "via/alone.com" below reaches a real file through a linked
    // folder. The next link, loose/link.com, is itself the last part of its path, which is the
    // case refused at the end.
    fs::create_directory_symlink("loose", dir / "via");
    fs::create_symlink("alone.com", dir / "loose/link.com");

    RunOptions options;
    options.workingFolder = dir.path();
    // A file is named by its canonical folder, whatever form its folder is given in.
    auto run = runScan({"two", "via/alone.com", dir / "one"}, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    auto report = reportOf(run);
    // The row says loose/, not via/: the folder part of a file argument is resolved.
    EXPECT_THAT(report.rows, ElementsAre(row("EICAR-Test-File", dir / "loose/alone.com", 68),
                                         row("EICAR-Test-File", dir / "one/eicar.com", 68)));
    // Three files examined: two/clean.txt, loose/alone.com and one/eicar.com. loose/beside.com
    // would make it four, so the count also shows that naming a file does not bring in its folder.
    EXPECT_THAT(report.summary, summaryIs(3, 3, 2, "Pemeriksaan selesai, 2 virus ditemukan."));
    EXPECT_EQ(run.err, "");

    // A file's own name is never followed as a link.
    run = runScan({dir / "loose/link.com"});
    // Although the link leads to a regular file with the test string, the argument is refused
    // before any report is printed, hence code 2 and an empty stdout.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(linesOf(run.err), ElementsAre("trelin-scan: bukan folder atau file biasa: " +
                                              (dir / "loose/link.com")));
}

// Makes `names` as nested folders below `base`, one relative to the other, because no plain
// call takes a path that long, and writes `content` into `file` at the bottom. The path of the
// bottom folder.
std::string makeDeepFolder(const std::string& base, const std::vector<std::string>& names,
                           const std::string& file, const std::string& content) {
    // O_PATH gives a handle that serves as a starting point for the *at calls without opening the
    // folder for reading. From here on the system is handed one short name at a time, so the
    // length of the whole path does not matter.
    int folder = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string path = base;
    for (const auto& name : names) {
        EXPECT_EQ(::mkdirat(folder, name.c_str(), 0755), 0) << name;
        // The new folder has to be opened through its parent's handle, so this comes before the
        // parent is closed.
        const int below = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        // The handle moves down a level, so between steps just one is open however deep the tree
        // gets. The last one is closed after the file is written.
        folder = below;
        path += "/" + name;
    }
    const int out = ::openat(folder, file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // Expects the whole content to go out in a single write. The cast makes both sides signed, as
    // write returns -1 on failure.
    EXPECT_EQ(::write(out, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(out);
    ::close(folder);
    // Put together as text only. It may be longer than PATH_MAX, in which case a plain open or
    // stat on it fails with ENAMETOOLONG.
    return path;
}

TEST_F(TrelinScan, ScansAFolderDeeperThanPathMax) {
    // 25 folders of 200-byte names: no plain call takes the folder's path.
    std::vector<std::string> names{"deep"};
    // Each level adds 200 bytes and a slash, so 25 of them make 5025 bytes, above Linux's PATH_MAX
    // of 4096. A single name stays below the usual limit of 255 bytes.
    for (int depth = 0; depth < 25; ++depth) {
        // A different letter for each level, 'a' to 'y', so a level skipped or repeated in the
        // printed path would show.
        names.emplace_back(200, static_cast<char>('a' + depth));
    }
    const std::string folder = makeDeepFolder(dir.path(), names, "eicar.txt", Eicar);
    // Guards the test's own premise: with a shorter path the scan would succeed without having to
    // deal with the limit at all.
    ASSERT_GT(folder.size(), static_cast<std::size_t>(PATH_MAX));

    const auto run = runScan({folder});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const auto report = reportOf(run);
    EXPECT_THAT(report.rows, ElementsAre(row("EICAR-Test-File", folder + "/eicar.txt", 68)));
    EXPECT_THAT(report.summary, summaryIs(1, 1, 1, "Pemeriksaan selesai, 1 virus ditemukan."));
    // The tree is removed from its top, whose path is short. The overload with an error_code does
    // not throw on a file system error, so trouble in tidying up does not fail the test.
    std::error_code ignored;
    fs::remove_all(dir / "deep", ignored);
}

TEST_F(TrelinScan, WritesEveryRowOnOneLineWhateverBytesItsPathHolds) {
    // A single folder below scan/, with a line feed inside its name and a backslash at its end.
    // The backslash sits right before the path's slash, where an undoubled one could be misread as
    // an escape.
    const std::string folder = "scan/sub\nfolder\\";
    // Holds a tab, CR, LF, a backslash, a space, the byte 0xFF, which is not valid UTF-8, and a
    // valid two-byte UTF-8 letter.
    const std::string name = "a\tb\rc\nd\\e \xff\xc3\xa9.txt";
    dir.write(folder + "/" + name, Eicar);

    const auto run = runScan({dir / "scan"});
    EXPECT_EQ(run.exitCode, 1);
    const auto report = reportOf(run);
    // Tab, CR and LF come out as \t, \r and \n, and a backslash is doubled so that the escapes can
    // be told from real backslashes. The space and the bytes from 0x80 up stay as they are, valid
    // UTF-8 or not. A raw line feed would split the row in two, a raw tab would add a field.
    EXPECT_THAT(report.rows,
                ElementsAre("EICAR-Test-File\t" + dir.path() +
                            "/scan/sub\\nfolder\\\\/a\\tb\\rc\\nd\\\\e \xff\xc3\xa9.txt\t68\t"));
    EXPECT_THAT(report.summary, summaryIs(1, 1, 1, "Pemeriksaan selesai, 1 virus ditemukan."));
}

// The quarantine folder is Karantina below HOME. Files in it, at any of the two depths tried, are
// counted but give no row. Karantina2 begins with the same letters and must still be detected,
// which rules out a comparison by plain text prefix.
TEST_F(TrelinScan, ExaminesButNeverDetectsInTheQuarantineFolder) {
    dir.write("home/Karantina/eicar.txt_vir", Eicar);
    dir.write("home/Karantina/deeper/eicar.txt", Eicar);
    dir.write("home/Karantina2/eicar.txt", Eicar);
    dir.write("home/eicar.txt", Eicar);
    RunOptions options;
    // The quarantine folder's place follows HOME, so the scanned tree has to be the home folder
    // for this run.
    options.environment = {{"HOME", dir / "home"}};

    const auto run = runScan({dir / "home"}, options);
    EXPECT_EQ(run.exitCode, 1);
    const auto report = reportOf(run);
    // The order is part of the check: home/eicar.txt comes before home/Karantina2/eicar.txt,
    // although 'K' is less than 'e' in byte order.
    EXPECT_THAT(report.rows,
                ElementsAre(row("EICAR-Test-File", dir / "home/eicar.txt", 68),
                            row("EICAR-Test-File", dir / "home/Karantina2/eicar.txt", 68)));
    // Four examined, two found: the difference is the two files inside Karantina.
    EXPECT_THAT(report.summary, summaryIs(4, 4, 2, "Pemeriksaan selesai, 2 virus ditemukan."));
}

TEST_F(TrelinScan, KillsEveryRunningInstanceOfADetectedProgram) {
    const std::string evil = copyOfSleep(dir, "scan/bin/evil.exe");
    // Same bytes and same file name, but outside the scanned folder. Its process must live on,
    // which shows that processes are picked by the path of their program and not by name or
    // content.
    const std::string sameName = copyOfSleep(dir, "elsewhere/evil.exe");
    fs::create_directory_symlink("scan", dir / "via");
    // The key is computed at run time because the sleep program's bytes differ between systems.
    // The closing Selesai:Selesai line is required: without it the database is refused and nothing
    // is scanned.
    const std::string database = dir.write(
        "Trelin.db",
        crcKeyOf(evil) + ":Evil-Sleep\r\n6851CF3C:EICAR-Test-File\r\nSelesai:Selesai\r\n");
    const auto size = fs::file_size(evil);
    // Fatal, since a larger sleep program would not be looked at by the checksum detector, and the
    // checks below would then fail for a reason that has nothing to do with killing.
    ASSERT_LT(size, 750u * 1024) << "the checksum detector only looks at files below 750 KiB";
    ChildProcess first(evil, "60");
    ChildProcess second(evil, "60");
    ChildProcess bystander(sameName, "60");
    // All three have to be running their copies before the scan starts. A child that has not yet
    // reached its program could not be matched by path, and the result would depend on timing.
    ASSERT_TRUE(first.waitUntilRunning(evil));
    ASSERT_TRUE(second.waitUntilRunning(evil));
    ASSERT_TRUE(bystander.waitUntilRunning(sameName));

    // Through a link: the folder is made canonical, so the path still matches the processes'.
    const auto run = runScan({"--database", database, dir / "via"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // One row for the file, although two processes run from it, and it carries the real path
    // rather than the one through the link.
    EXPECT_THAT(reportOf(run).rows, ElementsAre(row("Evil-Sleep", evil, size)));
    // killedBy gives the signal that ended the child, and 0 for the bystander, which no signal
    // ended.
    EXPECT_EQ(killedBy(first), SIGKILL);
    EXPECT_EQ(killedBy(second), SIGKILL);
    EXPECT_EQ(killedBy(bystander), 0);
}

TEST_F(TrelinScan, UsesTheDatabaseBesideItsOwnExecutableByDefault) {
    dir.write("scan/eicar.txt", Eicar);
    const std::string copy = dir / "program/trelin-scan";
    fs::create_directories(dir / "program");
    // Only the program is copied, so at first its folder has no Trelin.db and the default lookup
    // has to fail.
    fs::copy_file(trelin::testing::scannerPath(), copy);
    // A database in the working folder is not the one beside the program.
    fs::copy_file(trelin::testing::binaryFolder() + "/Trelin.db", dir / "Trelin.db");
    RunOptions options;
    options.program = copy;
    options.workingFolder = dir.path();

    auto run = runScan({dir / "scan"}, options);
    // Code 2 although the working folder holds a good database: falling back to that one would
    // give 1 here. The message has to name the path beside the program.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(dir / "program/Trelin.db"));

    // The one change between the two runs, so the new result can come only from this file.
    fs::copy_file(trelin::testing::binaryFolder() + "/Trelin.db", dir / "program/Trelin.db");
    run = runScan({dir / "scan"}, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_THAT(reportOf(run).rows,
                ElementsAre(row("EICAR-Test-File", dir / "scan/eicar.txt", 68)));
}

TEST_F(TrelinScan, AnInstalledCopyFindsItsDatabaseInTheDataFolderEvenAfterItIsMoved) {
    dir.write("scan/eicar.txt", Eicar);
    // The usual layout of an installation: the program in bin/, its data in share/trelin/ next to
    // bin/.
    fs::create_directories(dir / "usr/bin");
    fs::create_directories(dir / "usr/share/trelin");
    fs::copy_file(trelin::testing::scannerPath(), dir / "usr/bin/trelin-scan");
    RunOptions options;
    options.program = dir / "usr/bin/trelin-scan";

    auto run = runScan({dir / "scan"}, options);
    // With a database in neither place, the message names both: first the one beside the program,
    // then the data folder.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.err, HasSubstr(joined("tidak ditemukan: ", dir / "usr/bin/Trelin.db")));
    EXPECT_THAT(run.err, HasSubstr(joined("juga dicari di ", dir / "usr/share/trelin/Trelin.db")));

    fs::copy_file(trelin::testing::binaryFolder() + "/Trelin.db",
                  dir / "usr/share/trelin/Trelin.db");
    // Moves the program and its data together. A data folder remembered as an absolute path would
    // still point at usr/, which no longer exists, so the place has to be worked out from where
    // the executable is now.
    fs::rename(dir / "usr", dir / "moved");
    options.program = dir / "moved/bin/trelin-scan";
    run = runScan({dir / "scan"}, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_THAT(reportOf(run).rows,
                ElementsAre(row("EICAR-Test-File", dir / "scan/eicar.txt", 68)));
}

// Runs the same scan once for each link in the shared table DatabaseLinks, whose `usable` flag
// decides which outcome is expected.
TEST_F(TrelinScan, ADatabaseLinkBesideTheProgramServesOnlyWhenItLeadsToAReadableFile) {
    dir.write("scan/eicar.txt", Eicar);
    const std::string copy = dir / "program/trelin-scan";
    fs::create_directories(dir / "program");
    fs::copy_file(trelin::testing::scannerPath(), copy);
    RunOptions options;
    options.program = copy;
    for (const auto& link : trelin::testing::DatabaseLinks) {
        // Stops the whole test if the link cannot be made; going on would scan with whatever the
        // previous case left there.
        ASSERT_FALSE(makeDatabaseLink(dir, dir / "program", link.target,
                                      "6851CF3C:EICAR-Test-File\r\nSelesai:Selesai\r\n"));
        const auto run = runScan({dir / "scan"}, options);
        if (link.usable) {
            EXPECT_EQ(run.exitCode, 1) << link.label << ": " << run.err;
            EXPECT_EQ(run.err, "") << link.label;
            EXPECT_THAT(reportOf(run).rows,
                        ElementsAre(row("EICAR-Test-File", dir / "scan/eicar.txt", 68)))
                << link.label;
        } else {
            EXPECT_EQ(run.exitCode, 2) << link.label;
            EXPECT_EQ(run.out, "") << link.label;
            // Compared whole, so the message is one line that names just the file beside the
            // program, without the "juga dicari di" part printed for a program in a bin/ folder.
            EXPECT_EQ(run.err, "trelin-scan: database tidak ditemukan: " +
                                   (dir / "program/Trelin.db") + "\n")
                << link.label;
        }
        // Takes away what this case may have put there before the next link is made. remove_all is
        // content with a path that does not exist.
        fs::remove_all(dir / "elsewhere");
    }
}

TEST_F(TrelinScan, FollowsALinkToTheDatabase) {
    dir.write("scan/eicar.txt", Eicar);
    // Here the link is named by the user with --database instead of being found beside the
    // program, and it is followed just the same.
    fs::create_symlink(trelin::testing::binaryFolder() + "/Trelin.db", dir / "link.db");
    const auto run = runScan({"--database", dir / "link.db", dir / "scan"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "");
}

// One database content and its expected outcome. exitCode is 2 for a content that is refused and 1
// for one that serves, because the scanned folder holds the test file.
struct DatabaseForm {
    const char* label;
    std::string content;
    int exitCode;
    const char* said; // on the one line of stderr, after the path; "" for nothing on stderr
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// DatabaseForm. Failures then show the label instead of a dump of the object.
void PrintTo(const DatabaseForm& c, std::ostream* out) {
    *out << c.label;
}

// Parameterized tests need a fixture derived from TestWithParam, so this one cannot be TrelinScan
// and brings its own TempDir.
class TrelinScanDatabaseForms : public ::testing::TestWithParam<DatabaseForm> {
protected:
    TempDir dir;
};

// A database that cannot be read to its end would call every file it never reaches clean: it
// is refused before anything is scanned, with what is wrong and where. Forms a reader can take
// whole serve.
TEST_P(TrelinScanDatabaseForms, RefusesADamagedDatabaseAndReadsEveryOtherWhole) {
    const auto& c = GetParam();
    dir.write("scan/eicar.txt", Eicar);
    // No form lists this file, so when the database serves there must still be only the one row
    // for eicar.txt.
    dir.write("scan/other.txt", "not listed");
    const std::string database = dir.write("Trelin.db", c.content);

    const auto run = runScan({"--database", database, dir / "scan"});
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode == 2) {
        EXPECT_EQ(run.out, "");
        // Exactly one line: the database's path, then the reason. `said` is compared in full,
        // including the line numbers and quoted text in it.
        EXPECT_THAT(linesOf(run.err),
                    ElementsAre("trelin-scan: database rusak: " + database + ": " + c.said));
    } else {
        EXPECT_EQ(run.err, "");
        EXPECT_THAT(reportOf(run).rows,
                    ElementsAre(row("EICAR-Test-File", dir / "scan/eicar.txt", 68)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TrelinScanDatabaseForms,
    ::testing::Values(
        DatabaseForm{"Empty", "", 2,
                     "database kosong, tanpa entri dan tanpa baris \"Selesai:Selesai\""},
        DatabaseForm{"NoEndLine", "6851CF3C:EICAR-Test-File\r\n1A2B:w32.A\r\n", 2,
                     "baris akhir \"Selesai:Selesai\" tidak ada (2 baris terbaca); file yang "
                     "tidak tercantum tidak dapat diperiksa dengan CRC"},
        DatabaseForm{"LowercaseEndLine", "6851CF3C:EICAR-Test-File\r\nselesai:selesai\r\n", 2,
                     "baris akhir \"Selesai:Selesai\" tidak ada (2 baris terbaca); file yang "
                     "tidak tercantum tidak dapat diperiksa dengan CRC"},
        DatabaseForm{"LineWithoutColon",
                     "1A2B:w32.A\r\nbroken\r\n6851CF3C:EICAR-Test-File\r\nSelesai:Selesai\r\n", 2,
                     "baris 2 (\"broken\") tidak memiliki titik dua; entri mulai baris 3 "
                     "(\"6851CF3C:EICAR-Test-File\") tidak dapat dicari"},
        DatabaseForm{"LineOfOneSpace",
                     "1A2B:w32.A\r\n \r\n6851CF3C:EICAR-Test-File\r\nSelesai:Selesai\r\n", 2,
                     "baris 2 (\" \") tidak memiliki titik dua; entri mulai baris 3 "
                     "(\"6851CF3C:EICAR-Test-File\") tidak dapat dicari"},
        DatabaseForm{"NameWithAComma",
                     "1A2B:w32.A,varian\r\n6851CF3C:EICAR-Test-File\r\nSelesai:Selesai\r\n", 2,
                     "baris 1 (\"varian\") tidak memiliki titik dua; entri mulai baris 2 "
                     "(\"6851CF3C:EICAR-Test-File\") tidak dapat dicari"},
        // a stray line's control bytes are escaped, never sent to the terminal
        DatabaseForm{"StrayLineWithEscapes", "\x1b]0;x\a\r\nSelesai:Selesai\r\n", 2,
                     "baris 1 (\"\\x1B]0;x\\x07\") tidak memiliki titik dua"},
        DatabaseForm{"ByteOrderMark",
                     "\xef\xbb\xbf"
                     "6851CF3C:EICAR-Test-File\r\nSelesai:Selesai\r\n",
                     1, ""},
        DatabaseForm{"EndLineWithoutLineFeed", "6851CF3C:EICAR-Test-File\r\nSelesai:Selesai\r", 1,
                     ""}),
    [](const auto& test) { return std::string(test.param.label); });

// The file claims 200 GiB; the shift is done on a 64-bit value because 200 << 30 does not fit an
// int. The failure to get that much memory has to come back as the ordinary one-line refusal.
TEST_F(TrelinScan, ADatabaseTooLargeForMemoryIsRefusedNotAnAbort) {
    dir.write("scan/eicar.txt", Eicar);
    // Sparse: it takes no room on the disk.
    const std::string database = dir.writeSparse("Trelin.db", std::uint64_t{200} << 30, "");
    const auto run = runScan({"--database", database, dir / "scan"});
    // An exception nobody catches ends a program through abort, that is by SIGABRT, and the exit
    // code would then mean nothing. So this is fatal and names the signal.
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(linesOf(run.err), ElementsAre("trelin-scan: database rusak: " + database +
                                              ": database terlalu besar untuk memori"));
}

// ---------------------------------------------------------------------------------------------
// Errors: exit code 2, one line on stderr, nothing scanned and nothing on stdout

struct ErrorCase {
    // Serves as the test's name and as what PrintTo shows, so it has to be unique and without
    // spaces.
    const char* label;
    // A function and not a ready list, because the table is filled before any test runs, while the
    // TempDir whose paths it needs exists only once the fixture is built.
    std::function<std::vector<std::string>(const TempDir&)> arguments;
    std::function<std::string(const TempDir&)> mentioned; // what the message names
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.label;
}

class TrelinScanError : public ::testing::TestWithParam<ErrorCase> {
protected:
    // Lays out everything the cases refer to, whether or not a given case uses it. "missing" and
    // "missing.db" are deliberately not made.
    void SetUp() override {
        dir.write("scan/eicar.txt", Eicar); // would be found if anything were scanned
        dir.write("afile", "x");
        dir.makeFolder("dbfolder");
        // Opening a FIFO for reading normally waits for a writer, so a scanner that simply opened
        // it would hang instead of answering. A fatal failure here keeps the test body from
        // running.
        ASSERT_EQ(::mkfifo((dir / "dbfifo").c_str(), 0644), 0);
        fs::create_symlink("nowhere", dir / "dangling");
    }

    TempDir dir;
};

TEST_P(TrelinScanError, ExitsTwoWithOneLineOnStderrAndNothingOnStdout) {
    const auto& c = GetParam();
    const auto run = runScan(c.arguments(dir));
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.ends_with('\n')) << run.err;
    // One element means one line: neither a usage text nor a second message may follow.
    EXPECT_THAT(linesOf(run.err), ElementsAre(StartsWith("trelin-scan: ")));
    EXPECT_THAT(run.err, HasSubstr(c.mentioned(dir)));
}

// The cases also settle what wins when several things are wrong. With both database and folder
// absent, the message has to name the database, and one bad path among good ones stops the whole
// scan, even though scan/ alone would give a detection.
INSTANTIATE_TEST_SUITE_P(
    Arguments, TrelinScanError,
    ::testing::Values(
        ErrorCase{"MissingFolder",
                  [](const TempDir& d) { return std::vector<std::string>{d / "missing"}; },
                  [](const TempDir& d) { return d / "missing"; }},
        ErrorCase{"EmptyFolder", [](const TempDir&) { return std::vector<std::string>{""}; },
                  [](const TempDir&) { return std::string("folder"); }},
        ErrorCase{"PathIsAFifo",
                  [](const TempDir& d) { return std::vector<std::string>{d / "dbfifo"}; },
                  [](const TempDir& d) { return d / "dbfifo"; }},
        ErrorCase{"FolderIsADanglingLink",
                  [](const TempDir& d) { return std::vector<std::string>{d / "dangling"}; },
                  [](const TempDir& d) { return d / "dangling"; }},
        ErrorCase{"MissingDatabase",
                  [](const TempDir& d) {
                      return std::vector<std::string>{"--database", d / "missing.db", d / "scan"};
                  },
                  [](const TempDir& d) { return d / "missing.db"; }},
        ErrorCase{
            "MissingDatabaseAndFolder",
            [](const TempDir& d) {
                return std::vector<std::string>{"--database", d / "missing.db", d / "missing"};
            },
            [](const TempDir& d) { return d / "missing.db"; }},
        ErrorCase{"DatabaseIsAFolder",
                  [](const TempDir& d) {
                      return std::vector<std::string>{"--database", d / "dbfolder", d / "scan"};
                  },
                  [](const TempDir& d) { return d / "dbfolder"; }},
        ErrorCase{"DatabaseIsAFifo",
                  [](const TempDir& d) {
                      return std::vector<std::string>{"--database", d / "dbfifo", d / "scan"};
                  },
                  [](const TempDir& d) { return d / "dbfifo"; }},
        ErrorCase{"DatabaseIsADanglingLink",
                  [](const TempDir& d) {
                      return std::vector<std::string>{"--database", d / "dangling", d / "scan"};
                  },
                  [](const TempDir& d) { return d / "dangling"; }},
        ErrorCase{"EmptyDatabaseName",
                  [](const TempDir& d) {
                      // An empty value is not taken as "use the default": it is refused, and the
                      // message names the option since there is no path to name.
                      return std::vector<std::string>{"--database", "", d / "scan"};
                  },
                  [](const TempDir&) { return std::string("--database"); }},
        ErrorCase{"UnknownOption",
                  [](const TempDir& d) {
                      return std::vector<std::string>{"--bogus", d / "scan"};
                  },
                  [](const TempDir&) { return std::string("--bogus"); }},
        ErrorCase{"NoFolder", [](const TempDir&) { return std::vector<std::string>{}; },
                  [](const TempDir&) { return std::string("FOLDER"); }},
        ErrorCase{"DatabaseWithoutItsFile",
                  [](const TempDir& d) {
                      // The folder comes first, so the option is recognised after a path too, and
                      // its absent value is noticed at the end of the arguments.
                      return std::vector<std::string>{d / "scan", "--database"};
                  },
                  [](const TempDir&) { return std::string("--database"); }},
        ErrorCase{"AFolderAndAMissingOne",
                  [](const TempDir& d) {
                      return std::vector<std::string>{d / "scan", d / "missing"};
                  },
                  [](const TempDir& d) { return d / "missing"; }}),
    [](const auto& test) { return std::string(test.param.label); });

// The second set adds a path that does not exist. It still exits with 0, so --help is answered
// before the paths are checked.
TEST_F(TrelinScan, HelpAndVersionExitZeroWithoutScanning) {
    for (const auto& arguments : {std::vector<std::string>{"--help"},
                                  std::vector<std::string>{"--help", dir / "missing"}}) {
        const auto run = runScan(arguments);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_THAT(run.out, HasSubstr("--database"));
        EXPECT_THAT(run.out, HasSubstr("FOLDER"));
        EXPECT_EQ(run.err, "");
    }
    const auto run = runScan({"--version"});
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    // A single line with three numbers, for example "trelin-scan 1.2.3". The numbers are left open
    // so that a new version does not break the test.
    EXPECT_THAT(linesOf(run.out),
                ElementsAre(MatchesRegex("trelin-scan [0-9]+\\.[0-9]+\\.[0-9]+")));
    EXPECT_EQ(run.err, "");
}

TEST_F(TrelinScan, OutputThatCannotBeWrittenIsAnError) {
    dir.write("clean/a.txt", "a");
    dir.write("infected/eicar.txt", Eicar);
    // These folders would otherwise give 0 and 1. Both must become 2, so a failed write outweighs
    // the result of the scan.
    for (const auto& folder : {dir / "clean", dir / "infected"}) {
        RunOptions options;
        // Opening /dev/full succeeds, but each write to it fails with ENOSPC. With buffered output
        // that may show only when the buffer is flushed, so the scanner has to check that as well.
        options.stdoutFile = "/dev/full";
        const auto run = runScan({folder}, options);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 2) << folder;
        EXPECT_THAT(linesOf(run.err), ElementsAre(StartsWith("trelin-scan: "))) << folder;
    }
}

// A pipe whose reader has gone (`trelin-scan --hapus DIR | head` once head has ended) is a
// stdout that cannot be written: the same line and exit code as /dev/full, never SIGPIPE, and
// nothing is acted on after a report that did not reach its reader.
TEST_F(TrelinScan, AStdoutWhoseReaderHasGoneIsAnErrorNotADeathBySignal) {
    const std::string infected = dir.write("scan/eicar.txt", Eicar);
    for (const std::string action : {"", "--hapus"}) {
        SCOPED_TRACE(action);
        RunOptions options;
        options.stdoutReaderGone = true;
        // Keeps the run away from the real home folder, whatever the action does.
        options.environment = {{"HOME", dir.makeFolder("home")}};
        std::vector<std::string> arguments{dir / "scan"};
        // An empty action stands for a plain scan. It must not be passed on, since an empty
        // argument would be taken for a path and refused, also with code 2.
        if (!action.empty()) {
            arguments.insert(arguments.begin(), action);
        }
        const auto run = runScan(arguments, options);
        // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process.
        // That would make `exited` false.
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_THAT(linesOf(run.err), ElementsAre("trelin-scan: hasil tidak dapat ditulis"));
        EXPECT_EQ(trelin::testing::readFileBytes(infected), Eicar);
    }
}

// The environment holds no knobs of the engine's: what a benchmark wants to vary it takes
// through an option of its own.
TEST_F(TrelinScan, NoEnvironmentVariableChangesOrBreaksAScan) {
    dir.write("scan/eicar.txt", Eicar);
    // Not a number, zero, and a number too large for 64 bits: values that would upset a program
    // that parsed them. The result has to be the same as without the variable.
    for (const std::string value : {"x", "0", "99999999999999999999999"}) {
        SCOPED_TRACE(value);
        RunOptions options;
        options.environment = {{"TRELIN_READERS_EXPERIMENT", value}};
        const auto run = runScan({dir / "scan"}, options);
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(linesOf(run.out).back(), "Pemeriksaan selesai, 1 virus ditemukan.");
        EXPECT_EQ(run.err, "");
    }
}

// The rows are the user's only record of which files were touched, so the report has to get out
// first. If it does not, both actions leave the file where it is.
TEST_F(TrelinScan, NothingIsDeletedOrMovedWhenTheReportCannotBeWritten) {
    const std::string infected = dir.write("scan/eicar.txt", Eicar);
    for (const std::string action : {"--hapus", "--karantina"}) {
        RunOptions options;
        options.stdoutFile = "/dev/full";
        options.environment = {{"HOME", dir.makeFolder("home")}};
        const auto run = runScan({action, dir / "scan"}, options);
        EXPECT_TRUE(run.exited) << action;
        EXPECT_EQ(run.exitCode, 2) << action;
        EXPECT_THAT(linesOf(run.err), ElementsAre("trelin-scan: hasil tidak dapat ditulis"))
            << action;
        EXPECT_EQ(trelin::testing::readFileBytes(infected), Eicar) << action;
        // Not even the folder is made, so the check of the output comes before any preparation for
        // moving.
        EXPECT_FALSE(fs::exists(dir / "home/Karantina")) << action;
    }
}

TEST_F(TrelinScan, DeletesAndQuarantinesIntoAPrivateFolderOfTheUsersOwn) {
    // Two folders, because the first run deletes the file it finds and the second needs one of its
    // own.
    const std::string deleted = dir.write("one/eicar.txt", Eicar);
    const std::string moved = dir.write("two/eicar.txt", Eicar);
    RunOptions options;
    options.environment = {{"HOME", dir.makeFolder("home")}};

    auto run = runScan({"--hapus", dir / "one"}, options);
    // Still 1 after the file is gone: the exit code tells that something was detected, not that
    // something is left.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(linesOf(run.out).back(), "1 virus telah dihapus...");
    EXPECT_FALSE(fs::exists(deleted));

    run = runScan({"--karantina", dir / "two"}, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The operator / binds tighter than +, so the closing quote and the dots are simply carried
    // along at the end of the path.
    EXPECT_EQ(linesOf(run.out).back(),
              "1 virus telah dipindahkan ke folder '" + dir / "home/Karantina/' ...");
    EXPECT_FALSE(fs::exists(moved));
    // 0700 keeps other users out of the folder, and 0600 on the moved file takes away any execute
    // permission. The file also gets "_vir" added to its name.
    EXPECT_EQ(trelin::testing::fileMode(dir / "home/Karantina"), 0700u);
    EXPECT_EQ(trelin::testing::fileMode(dir / "home/Karantina/eicar.txt_vir"), 0600u);
}

TEST_F(TrelinScan, AQuarantineFolderThatIsALinkReceivesNothing) {
    // HOME as a user left it for a root run (sudo -E): Karantina leads to a root-only folder.
    const std::string infected = dir.write("scan/eicar.txt", Eicar);
    const std::string rootOnly = dir.makeFolder("root-only");
    // HOME itself is a real folder; only the last step, Karantina, is the link.
    fs::create_directory_symlink(rootOnly, dir.makeFolder("home") + "/Karantina");
    RunOptions options;
    options.environment = {{"HOME", dir / "home"}};

    const auto run = runScan({"--karantina", dir / "scan"}, options);

    // A code apart from 1 and 2: the scan was done and its report printed, but the action asked
    // for was refused.
    EXPECT_EQ(run.exitCode, 3);
    const std::string refusal = "Folder karantina '" + dir / "home/Karantina/" +
                                "' adalah link, bukan folder; tidak ada file yang dipindahkan.";
    // The same sentence closes the report on stdout and, with the program's name in front, is the
    // only line on stderr, so it is seen even when stdout goes to a file.
    EXPECT_EQ(linesOf(run.out).back(), refusal);
    EXPECT_THAT(linesOf(run.err), ElementsAre("trelin-scan: " + refusal));
    EXPECT_EQ(trelin::testing::readFileBytes(infected), Eicar);
    // The link was not followed for the move, and the check before it shows that the file was not
    // lost on the way either.
    EXPECT_TRUE(fs::is_empty(rootOnly));
}

} // namespace
