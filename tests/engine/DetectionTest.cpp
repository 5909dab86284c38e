/*
 * Runs whole scans over small real folders and checks which files are listed, under which name and
 * with which remark. A program is searched for the built-in patterns first; a file not listed by
 * that goes on to its checksum, which is matched against the marked one and the database. Files
 * and database entries are put in place before the scan, and the results are read from the
 * recording view and stopper. Tests with a table of cases build a new harness per case, so no row
 * or database carries over.
 */
#include "EngineHarness.h"
#include "support/Joined.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::enginetest {
namespace {

using trelin::testing::joined;

// GoogleTest makes a new object for each TEST_F, so every such test has its own folder, database
// and engine. Protected inheritance lets the test bodies call write and scan directly.
class EngineDetection : public ::testing::Test, protected ScanHarness {};

TEST_F(EngineDetection, CrcHitListsTheDatabaseNameThePathAndTheSize) {
    const std::string known = "a file the database knows";
    write("known.bin", known);
    write("unknown.bin", "a file it does not know");
    listInDatabase({{"ABC", "w32.Other"}, {keyOf(known), "w32.Known"}});
    scan();

    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].virusName, "w32.Known");
    EXPECT_EQ(view.rows[0].path, under("known.bin"));
    EXPECT_EQ(view.rows[0].size, known.size());
    EXPECT_EQ(view.rows[0].remark, "");
    EXPECT_EQ(caption(Control::FoundCount), "1");
}

TEST(EngineChecksumKey, FilesAreLookedUpUnderUppercaseHexWithoutLeadingZeros) {
    struct KeyCase {
        std::string content;
        std::string databaseKey;
        bool listed;
    };
    // Keys are compared as text: 65E3 is found, while 000065E3 and cbf43926 stand for the same
    // numbers as the listed keys and are not.
    const std::vector<KeyCase> cases = {
        {"ob", "65E3", true},
        {"ob", "000065E3", false},
        {"123456789", "CBF43926", true},
        {"123456789", "cbf43926", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content + " under " + c.databaseKey);
        ScanHarness harness;
        harness.write("file.bin", c.content);
        harness.listInDatabase({{c.databaseKey, "w32.Key"}});
        harness.scan();
        EXPECT_EQ(harness.view.rows.size(), c.listed ? 1u : 0u);
    }
}

// A mark goes before the database: a.bin is listed there as w32.Known, yet shows the user's
// request while its checksum is marked.
TEST_F(EngineDetection, MarkedChecksumIsListedAsTheUsersRequest) {
    const std::string listed = "known to the database";
    const std::string unlisted = "known to nobody";
    write("a.bin", listed);
    write("b.bin", unlisted);
    listInDatabase({{keyOf(listed), "w32.Known"}});

    database.setMarkedChecksum(signatures::crc32(bytesOf(listed)));
    scan();
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].path, under("a.bin"));
    EXPECT_EQ(view.rows[0].virusName, "Permintaan User");

    // The new mark replaces the old, so a.bin falls back to its database name, and b.bin is listed
    // with no database entry. The two rows are of this scan alone.
    database.setMarkedChecksum(signatures::crc32(bytesOf(unlisted)));
    scan();
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0].virusName, "w32.Known");
    EXPECT_EQ(view.rows[1].path, under("b.bin"));
    EXPECT_EQ(view.rows[1].virusName, "Permintaan User");
}

TEST(EngineStringDetection, NamesTheVirusAndTellsAnInfectedFileFromTheVirusItself) {
    const std::string row1 = virusRow(1).pattern;
    const std::string row2 = virusRow(2).pattern;
    // Row 5's pattern early in the file, row 3's later: table order decides, not position.
    std::string rows5And3 = contentWith(virusRow(3).pattern, 1000, 500);
    // Overwrites as many bytes as the pattern has, so the file stays 1000 long. Row 3's pattern at
    // 500 is left whole only while row 5's has at most 400 bytes.
    rows5And3.replace(100, virusRow(5).pattern.size(), virusRow(5).pattern);
    struct PatternCase {
        std::string what;
        std::string fileName;
        std::string content;
        std::string virus; // empty: no row
        std::string remark;
    };
    // The remark depends on the file's length against the virus file's: 17920 bytes leave it
    // empty, 17921 give "File Terinfeksi", and for row 2 the border is 100. The last cases vary
    // the file name: .exe and .scr bring a row, in capitals too, while .txt or no extension does
    // not.
    const std::vector<PatternCase> cases = {
        {"as long as the virus file", "x.exe", contentWith(row1, 17920), "w32.service.exe", ""},
        {"longer than the virus file", "x.exe", contentWith(row1, 17921), "w32.service.exe",
         "File Terinfeksi"},
        {"a cut copy", "x.exe", contentWith(row1, 5000), "w32.service.exe", ""},
        {"pattern at the start", "x.exe", contentWith(row1, 17920, 0), "w32.service.exe", ""},
        {"pattern at the end", "x.exe", contentWith(row1, 17920, 17920 - row1.size()),
         "w32.service.exe", ""},
        {"pattern without its last byte", "x.exe",
         contentWith(row1.substr(0, row1.size() - 1), 17920), "", ""},
        {"virus file of 100 bytes", "x.exe", contentWith(row2, 200), "w32.Burmecia",
         "File Terinfeksi"},
        {"exactly 100 bytes", "x.exe", contentWith(row2, 100), "w32.Burmecia", ""},
        {"rows 5 and 3 in one file", "x.exe", rows5And3, "w32.KSpoold", ""},
        {"text file", "readme.txt", contentWith(row1, 17920), "", ""},
        {"screen saver", "screen.scr", contentWith(row1, 17920), "w32.service.exe", ""},
        {"upper-case name", "SETUP.EXE", contentWith(row1, 17920), "w32.service.exe", ""},
        {"no extension", "setup", contentWith(row1, 17920), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScanHarness harness;
        harness.write(c.fileName, c.content);
        // The database holds only its end line, so a row here can come from the pattern search
        // alone.
        harness.scan();
        if (c.virus.empty()) {
            EXPECT_TRUE(harness.view.rows.empty());
            EXPECT_EQ(harness.caption(Control::FoundCount), "0");
            continue;
        }
        ASSERT_EQ(harness.view.rows.size(), 1u);
        const auto& row = harness.view.rows[0];
        EXPECT_EQ(row.virusName, c.virus);
        EXPECT_EQ(row.path, harness.under(c.fileName));
        EXPECT_EQ(row.size, c.content.size());
        EXPECT_EQ(row.remark, c.remark);
        EXPECT_EQ(harness.caption(Control::FoundCount), "1");
    }
}

TEST_F(EngineDetection, EveryRowOfTheVirusTableIsRecognised) {
    const auto& table = signatures::virusSignatures();
    std::vector<std::string> expectedNames;
    for (std::size_t row = 1; row <= table.size(); ++row) {
        // 64 bytes with the pattern at offset 16 leave room for 48, so a longer pattern would need
        // a longer file.
        write(joined("r", std::to_string(row), ".exe"), contentWith(virusRow(row).pattern, 64));
        expectedNames.push_back(virusRow(row).name);
    }
    scan();

    std::vector<std::string> names;
    for (const auto& row : view.rows) {
        names.push_back(row.virusName);
    }
    // Compared in order, so the scan must list r1.exe, r2.exe and so on as the table has them.
    EXPECT_EQ(names, expectedNames);
}

TEST_F(EngineDetection, FileTheStringDetectorListedIsNotGivenToTheCrcDetector) {
    const std::string x = contentWith(virusRow(1).pattern, 17920);
    const std::string y = "no pattern in here";
    write("x.exe", x);
    write("y.exe", y);
    // Both checksums are listed, so w32.XByChecksum would show up if x.exe went on to the checksum
    // after its pattern was found.
    listInDatabase({{keyOf(x), "w32.XByChecksum"}, {keyOf(y), "w32.YByChecksum"}});
    scan();

    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0].path, under("x.exe"));
    EXPECT_EQ(view.rows[0].virusName, "w32.service.exe");
    EXPECT_EQ(view.rows[1].path, under("y.exe"));
    EXPECT_EQ(view.rows[1].virusName, "w32.YByChecksum");
    EXPECT_EQ(caption(Control::FoundCount), "2");
    EXPECT_EQ(view.appendedPaths.size(), 2u);
}

TEST_F(EngineDetection, RunningProgramsAreStoppedAfterTheRowAndBeforeTheCount) {
    const std::string listed = "listed by checksum";
    write("a.exe", contentWith(virusRow(1).pattern, 64));
    write("b.dat", listed);
    write("c.txt", "clean");
    listInDatabase({{keyOf(listed), "w32.Listed"}});
    scan();

    ASSERT_EQ(stopper.calls.size(), 2u);
    EXPECT_EQ(stopper.calls[0].path, under("a.exe"));
    EXPECT_EQ(stopper.calls[0].rowsThen, 1u);
    EXPECT_EQ(stopper.calls[0].lastRowPathThen, under("a.exe"));
    // The row is already there but the counter still reads 0: the order is row, stop, count. At
    // the second call it therefore reads 1, with two rows.
    EXPECT_EQ(stopper.calls[0].counterThen, "0");
    EXPECT_EQ(stopper.calls[1].path, under("b.dat"));
    EXPECT_EQ(stopper.calls[1].rowsThen, 2u);
    EXPECT_EQ(stopper.calls[1].lastRowPathThen, under("b.dat"));
    EXPECT_EQ(stopper.calls[1].counterThen, "1");
    EXPECT_EQ(caption(Control::FoundCount), "2");
}

} // namespace
} // namespace trelin::enginetest
