// trelin-scan.exe run as a real Windows process on a real tree: the rows, counters and outcome
// the Linux tests expect, with Windows paths, and quarantine into C:\Karantina.

#include "platform/win32/Win32FileSystem.h"
#include "signatures/ChecksumText.h"
#include "signatures/Crc32.h"
#include "support/Eicar.h"
#include "support/TempDir.h"
#include "support/win/WinChild.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <span>
#include <windows.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using trelin::testing::copyOfSleeper;
using trelin::testing::linesOf;
using trelin::testing::nativePath;
using trelin::testing::pathExists;
using trelin::testing::ProgramRun;
using trelin::testing::readFileBytes;
using trelin::testing::runProgram;
using trelin::testing::TempDir;
using trelin::testing::WinChild;

namespace {

// The anti-malware test file, 68 bytes.
using trelin::testing::Eicar;
// Spelled as UTF-8 bytes, so the names do not depend on the character set the compiler assumes for
// the source.
const std::string Cyrillic = "\xd0\x94\xd0\xb0\xd1\x82\xd0\xb0"; // Дата
const std::string Japanese = "\xe6\x97\xa5\xe6\x9c\xac";         // 日本

std::string scanner() {
    return trelin::platform::Win32FileSystem().programFolder() + "\\trelin-scan.exe";
}

// The tab after the size belongs to the row: its last column is empty.
std::string row(const std::string& name, const std::string& path, std::uint64_t size) {
    return name + "\t" + path + "\t" + std::to_string(size) + "\t";
}

// Builds a matcher for the five summary lines in order. The elapsed time differs from run to run,
// so just its shape is checked.
auto summaryIs(int examined, int total, int found, const std::string& status) {
    return ElementsAre("File Diperiksa : " + std::to_string(examined),
                       "Total File : " + std::to_string(total),
                       "Virus Ditemukan : " + std::to_string(found),
                       // GoogleTest's regular expressions on Windows know no brackets
                       MatchesRegex("Elapsed : \\d\\d:\\d\\d:\\d\\d"), status);
}

struct Report {
    std::vector<std::string> rows;
    std::vector<std::string> summary; // the five lines after the rows, and the action's status
};

// Splits the output from its end, because the number of rows varies: 12 lines with a summary of 5
// give 7 rows. Output shorter than the summary gives no rows and puts every line in the summary,
// where the subtraction would otherwise wrap around to a huge count.
Report reportOf(const ProgramRun& run, std::size_t summaryLines = 5) {
    const auto lines = linesOf(run.out);
    const std::size_t rows = lines.size() >= summaryLines ? lines.size() - summaryLines : 0;
    Report report;
    report.rows.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(rows));
    report.summary.assign(lines.begin() + static_cast<std::ptrdiff_t>(rows), lines.end());
    return report;
}

// A failing ASSERT leaves this helper but not its caller, so SetUp goes on after a failure here.
void setAttributes(const std::string& path, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(nativePath(path).wstring().c_str(), attributes)) << path;
}

// The cast to a signed value keeps the 32 bits as they are: 0xFFFFFFFF is passed on as -1.
std::string crcKeyOf(const std::string& path) {
    const std::string content = readFileBytes(path);
    const auto crc = trelin::signatures::crc32(std::as_bytes(std::span(content)));
    return trelin::signatures::checksumText(static_cast<std::int32_t>(crc));
}

// A tree with every kind of file Windows has, and a detected program running from it. Names carry
// a tag of this run, so the quarantine folder C:\Karantina, shared with every other run, never
// holds one of them beforehand.
class TrelinScanWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        tag = fs::path(nativePath(dir.path())).filename().string();
        clean = dir.write("scan/clean.txt", "clean");
        // The test file appears in three contents, bare, with a line feed and with a carriage
        // return and line feed, of 68, 69 and 70 bytes. Each has its own checksum, hence the three
        // EICAR lines in the database below.
        hidden = dir.write("scan/hidden-" + tag + ".com", Eicar);
        system = dir.write("scan/sys/system-" + tag + ".com", Eicar + "\n");
        readOnly = dir.write("scan/readonly-" + tag + ".txt", Eicar + "\r\n");
        // The same name in two folders makes the two files collide in the quarantine folder, and
        // the extra byte in the second shows afterwards which one received which name.
        sameA = dir.write("scan/a/same-" + tag + ".com", Eicar);
        sameB = dir.write("scan/b/same-" + tag + ".com", Eicar + "\n");
        named = dir.write("scan/" + Japanese + "/" + Cyrillic + "-" + tag + ".com", Eicar);
        // Attributes are set once all the contents are written, since a read-only file can no
        // longer be opened for writing.
        setAttributes(hidden, FILE_ATTRIBUTE_HIDDEN);
        setAttributes(system, FILE_ATTRIBUTE_SYSTEM);
        setAttributes(readOnly, FILE_ATTRIBUTE_READONLY);
        setAttributes(dir / "scan/sys", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
        // The checksum of the sleeper depends on how it was built, so its database line is
        // computed from this copy, which therefore has to exist before the database is written.
        program = copyOfSleeper(dir, "scan/prog/evil-" + tag + ".exe");
        database = dir.write("Trelin.db", crcKeyOf(program) + ":Evil-Sleeper\r\n"
                                                              "6851CF3C:EICAR-Test-File\r\n"
                                                              "1DD02BDB:EICAR-Test-File\r\n"
                                                              "6C8A4B23:EICAR-Test-File\r\n"
                                                              "Selesai:Selesai\r\n");
    }

    void TearDown() override {
        for (const auto& name : quarantinedNames()) {
            const std::string path = "C:\\Karantina\\" + name;
            // A file may still carry its read-only attribute in quarantine, and that can make
            // Windows refuse to delete it.
            SetFileAttributesW(nativePath(path).wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
            fs::remove(nativePath(path));
        }
    }

    // The names in C:\Karantina that belong to this run.
    std::vector<std::string> quarantinedNames() const {
        std::vector<std::string> names;
        std::error_code error;
        // The error code overloads do not throw: if C:\Karantina does not exist yet, the loop is
        // skipped and the list stays empty.
        for (fs::directory_iterator it(nativePath("C:\\Karantina"), error), end;
             !error && it != end; it.increment(error)) {
            const auto name = trelin::testing::utf8Path(it->path().filename());
            if (name.find(tag) != std::string::npos) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The rows in walk order: each folder's files by the bytes of their names, then its
    // subfolders.
    std::vector<std::string> expectedRows(std::uint64_t programSize) const {
        // The files directly in scan come first; clean.txt is among them but gives no row. Then
        // follow a, b, prog, sys and last the Japanese folder, whose first byte 0xE6 is above all
        // ASCII letters.
        return {row("EICAR-Test-File", hidden, 68),        row("EICAR-Test-File", readOnly, 70),
                row("EICAR-Test-File", sameA, 68),         row("EICAR-Test-File", sameB, 69),
                row("Evil-Sleeper", program, programSize), row("EICAR-Test-File", system, 69),
                row("EICAR-Test-File", named, 68)};
    }

    TempDir dir;
    std::string tag;
    std::string clean, hidden, system, readOnly, sameA, sameB, named, program, database;
};

TEST_F(TrelinScanWin32, FindsHiddenSystemReadOnlyAndNonAnsiFilesAndStopsTheRunningProgram) {
    const auto size = fs::file_size(nativePath(program));
    ASSERT_LT(size, 750u * 1024) << "the checksum detector only looks at files below 750 KiB";
    // Two processes from one file show that the scan does not stop at the first one it finds.
    WinChild first(program);
    WinChild second(program);
    // A process that is not listed yet could be missed by the scan, and the exit codes checked
    // below would then depend on timing.
    ASSERT_TRUE(first.waitUntilListed(program));
    ASSERT_TRUE(second.waitUntilListed(program));

    const auto run = runProgram(scanner(), {"--database", database, dir / "scan"});
    EXPECT_EQ(run.exitCode, 1u) << run.err;
    EXPECT_EQ(run.err, "");
    const auto report = reportOf(run);
    EXPECT_THAT(report.rows, ::testing::ElementsAreArray(expectedRows(size)));
    // Eight files are examined: the seven detected ones and clean.txt. Folders do not count.
    EXPECT_THAT(report.summary, summaryIs(8, 8, 7, "Pemeriksaan selesai, 7 virus ditemukan."));
    EXPECT_EQ(first.exitCode(), 0u) << "terminated (the sleeper itself ends with 3)";
    EXPECT_EQ(second.exitCode(), 0u);
    EXPECT_TRUE(pathExists(clean));
}

TEST_F(TrelinScanWin32, QuarantinesIntoCKarantinaWithoutReplacingOrLosingAnything) {
    const auto size = fs::file_size(nativePath(program));
    WinChild running(program);
    ASSERT_TRUE(running.waitUntilListed(program));
    // Read before the run, because the files are gone from these paths afterwards. The program
    // stays last, as contents.back() is used for it below.
    const std::vector<std::pair<std::string, std::string>> contents = {
        {hidden, Eicar},
        {system, Eicar + "\n"},
        {readOnly, Eicar + "\r\n"},
        {sameA, Eicar},
        {sameB, Eicar + "\n"},
        {named, Eicar},
        {program, readFileBytes(program)}};

    const auto run = runProgram(scanner(), {"--karantina", "--database", database, dir / "scan"});
    EXPECT_EQ(run.exitCode, 1u) << run.err;
    // Quarantine adds a status line of its own, so the summary has six lines instead of five.
    const auto report = reportOf(run, 6);
    EXPECT_THAT(report.rows, ::testing::ElementsAreArray(expectedRows(size)));
    ASSERT_EQ(report.summary.size(), 6u) << run.out;
    EXPECT_EQ(report.summary[5], "7 virus telah dipindahkan ke folder 'C:\\Karantina\\' ...");

    const std::string same = "same-" + tag + ".com";
    // The names are sorted by bytes: '.' (0x2E) precedes '_' (0x5F), which puts the numbered copy
    // before the plain one, and the Cyrillic name, starting with 0xD0, follows all the ASCII ones.
    EXPECT_THAT(quarantinedNames(),
                ElementsAre("evil-" + tag + ".exe_vir", "hidden-" + tag + ".com_vir",
                            "readonly-" + tag + ".txt_vir", same + ".1_vir", same + "_vir",
                            "system-" + tag + ".com_vir", Cyrillic + "-" + tag + ".com_vir"));
    for (const auto& [path, content] : contents) {
        EXPECT_FALSE(pathExists(path)) << path;
    }
    // Rows are handled from the last: b's file is moved first and keeps the plain name.
    EXPECT_EQ(readFileBytes("C:\\Karantina\\" + same + "_vir"), Eicar + "\n");
    EXPECT_EQ(readFileBytes("C:\\Karantina\\" + same + ".1_vir"), Eicar);
    EXPECT_EQ(readFileBytes("C:\\Karantina\\readonly-" + tag + ".txt_vir"), Eicar + "\r\n");
    EXPECT_EQ(readFileBytes("C:\\Karantina\\evil-" + tag + ".exe_vir"), contents.back().second);
    EXPECT_EQ(running.exitCode(), 0u);
    EXPECT_TRUE(pathExists(clean));
}

TEST_F(TrelinScanWin32, ExaminesButNeverDetectsBelowTheQuarantineFolderInAnyLetterCase) {
    // C:\Karantina itself, spelled in other letters: the walk still knows it.
    const std::string inside = "C:\\KARANTINA\\scan-" + tag;
    fs::create_directories(nativePath(inside + "\\deeper"));
    const std::string quarantined = inside + "\\deeper\\eicar-" + tag + ".com";
    {
        std::FILE* out = _wfopen(nativePath(quarantined).wstring().c_str(), L"wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(Eicar.data(), 1, Eicar.size(), out);
        // Closing flushes the content to disk, so the scanner finds the complete test file.
        std::fclose(out);
    }
    // The folder was created through capitals and is scanned through small letters. The file is
    // counted as examined, yet gives no row and exit code 0.
    const auto run = runProgram(scanner(), {"c:\\karantina\\scan-" + tag});
    fs::remove_all(nativePath(inside));
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    const auto report = reportOf(run);
    EXPECT_THAT(report.rows, IsEmpty());
    EXPECT_THAT(report.summary,
                summaryIs(1, 1, 0, "Pemeriksaan selesai, tak ada virus ditemukan."));
}

TEST_F(TrelinScanWin32, UsesTheDatabaseBesideItsOwnExecutableAndReportsErrorsOnOneLine) {
    // No --database is given, so the detection has to come from the database the program finds by
    // itself.
    const auto run = runProgram(scanner(), {dir / "scan/a"});
    EXPECT_EQ(run.exitCode, 1u) << run.err;
    EXPECT_THAT(reportOf(run).rows, ElementsAre(row("EICAR-Test-File", sameA, 68)));

    // A file named alone is scanned alone, its folder opened through no link.
    const auto alone = runProgram(scanner(), {clean});
    EXPECT_EQ(alone.exitCode, 0u) << alone.err;
    EXPECT_THAT(reportOf(alone).summary,
                summaryIs(1, 1, 0, "Pemeriksaan selesai, tak ada virus ditemukan."));

    // Exit code 2 stands for an error, against 1 for detections and 0 for none. The last case
    // names a good file before the missing one, and still nothing may reach the standard output.
    for (const auto& arguments :
         {std::vector<std::string>{dir / "missing"},
          std::vector<std::string>{"--database", dir / "missing.db", dir / "scan"},
          std::vector<std::string>{clean, dir / "missing"}}) {
        const auto failed = runProgram(scanner(), arguments);
        EXPECT_EQ(failed.exitCode, 2u) << arguments.back();
        EXPECT_EQ(failed.out, "");
        EXPECT_THAT(linesOf(failed.err), ElementsAre(::testing::StartsWith("trelin-scan: ")));
    }
    // A file named alone is scanned alone.
    const auto lone = runProgram(scanner(), {clean});
    EXPECT_EQ(lone.exitCode, 0u) << lone.err;
}

} // namespace
