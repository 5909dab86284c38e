// trelin-scan --versi-database, and the database of the user's signature folder in a scan: the
// real program, a copy of it beside a shipped database of the test's, XDG_DATA_HOME in the
// test's folder.

#include "ScanRun.h"
#include "support/Eicar.h"
#include "support/Joined.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using trelin::testing::joined;
using trelin::testing::linesOf;
using trelin::testing::RunOptions;
using trelin::testing::runScan;
using trelin::testing::TempDir;

namespace {

// Counts as two entries: neither the "Versi:" line nor the closing "Selesai" line is one. 6851CF3C
// is the checksum under which the EICAR file is found. The user's databases below list it under
// another name, so the name in a report tells which database was used.
const std::string ShippedDatabase =
    "Versi:2026121901\r\n6851CF3C:Dari.Bawaan\r\n1A2B:Lain\r\nSelesai:Selesai\r\n";

class DatabaseVersion : public ::testing::Test {
protected:
    DatabaseVersion() {
        fs::create_directories(dir / "program");
        // The program looks for its shipped Trelin.db in its own folder. A copy lets a test put a
        // database there, or leave it out, without touching the folder of the built program. The
        // target folder must exist first, as copy_file does not create it.
        fs::copy_file(trelin::testing::scannerPath(), dir / "program/trelin-scan");
        options.program = dir / "program/trelin-scan";
        // Points the user's signature folder at data/trelin below the test folder, so a database
        // in the real user's home cannot change the result.
        options.environment = {{"XDG_DATA_HOME", dir / "data"}};
    }

    TempDir dir;
    RunOptions options;
};

// One arrangement of databases with the answer expected for it. An empty err means stderr must
// stay empty; otherwise it is the start of the one line there.
struct VersionCase {
    const char* label;
    std::optional<std::string> shipped; // nothing: no database beside the program
    std::optional<std::string> user;    // nothing: no user's signature folder
    std::vector<std::string> arguments; // before --versi-database
    int exitCode;
    // The lines on stdout, "DIR" standing for the test's folder; or the start of the one line
    // on stderr.
    std::vector<std::string> out;
    std::string err;
};

TEST_F(DatabaseVersion, SaysWhichDatabaseServesItsVersionAndEntriesOrWhyNoneCan) {
    // Versions one step apart, 2026121900 and 2026121902 around the shipped 2026121901, pin down
    // the comparison. The damaged database has a far higher version but no "Selesai" line, so
    // damage must rule it out even where its version would win. In the case with a named file the
    // shipped version is higher than the named one, 2099010101 against 2026121903, and the named
    // file is still used. A database with no version line counts as version 0, but a malformed
    // version line is refused with exit code 2.
    const VersionCase cases[] = {
        {"the shipped one, no user's folder",
         ShippedDatabase,
         std::nullopt,
         {},
         0,
         {"Database: DIR/program/Trelin.db", "Versi: 2026121901", "Jumlah entri: 2"},
         ""},
        {"the user's, newer",
         ShippedDatabase,
         "Versi:2026121902\r\n6851CF3C:Dari.Pengguna\r\nSelesai:Selesai\r\n",
         {},
         0,
         {"Database: DIR/data/trelin/Trelin.db", "Versi: 2026121902", "Jumlah entri: 1"},
         ""},
        {"the user's, older",
         ShippedDatabase,
         "Versi:2026121900\r\n6851CF3C:Dari.Pengguna\r\nSelesai:Selesai\r\n",
         {},
         0,
         {"Database: DIR/program/Trelin.db", "Versi: 2026121901", "Jumlah entri: 2",
          "Database pengguna tidak dipakai: DIR/data/trelin/Trelin.db: tidak lebih baru"},
         ""},
        {"the user's, damaged",
         ShippedDatabase,
         "Versi:2099010101\r\n6851CF3C:Dari.Pengguna\r\n",
         {},
         0,
         {"Database: DIR/program/Trelin.db", "Versi: 2026121901", "Jumlah entri: 2",
          "Database pengguna tidak dipakai: DIR/data/trelin/Trelin.db: rusak"},
         ""},
        {"a shipped one without a version",
         "6851CF3C:Dari.Bawaan\r\nSelesai:Selesai\r\n",
         std::nullopt,
         {},
         0,
         {"Database: DIR/program/Trelin.db", "Versi: 0", "Jumlah entri: 1"},
         ""},
        {"none at all",
         std::nullopt,
         std::nullopt,
         {},
         2,
         {},
         "trelin-scan: database tidak "
         "ditemukan: DIR/program/Trelin.db"},
        {"a shipped one with a malformed version line",
         "Versi:2026\r\nSelesai:Selesai\r\n",
         std::nullopt,
         {},
         2,
         {},
         "trelin-scan: database rusak: DIR/program/Trelin.db: baris 1 (\"Versi:2026\") bukan "
         "baris versi yang sah"},
        {"a file the user names is used as given",
         ShippedDatabase,
         "Versi:2099010101\r\nSelesai:Selesai\r\n",
         {"--database", "DIR/named.db"},
         0,
         {"Database: DIR/named.db", "Versi: 2026121903", "Jumlah entri: 0"},
         ""},
        {"with a folder to scan",
         ShippedDatabase,
         std::nullopt,
         {"DIR"},
         2,
         {},
         "trelin-scan: FOLDER tidak dipakai bersama --versi-database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto inDir = [&](std::string text) {
            // Replaces each "DIR" in the text and goes on searching behind the inserted path. With
            // the folder at /tmp/t, a match at 0 moves the search to 6. Without that step, a
            // folder whose own path contains "DIR" would be found again and the loop would not
            // end.
            for (auto at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at)) {
                text.replace(at, 3, dir.path());
                at += dir.path().size();
            }
            return text;
        };
        // The cases share one test folder, so what the previous case wrote has to go first, or a
        // case without a shipped or user's database would find the old one. Neither call fails
        // when there is nothing to remove, as in the first round.
        fs::remove(dir / "program/Trelin.db");
        fs::remove_all(dir / "data");
        if (c.shipped) {
            dir.write("program/Trelin.db", *c.shipped);
        }
        if (c.user) {
            dir.write("data/trelin/Trelin.db", *c.user);
        }
        dir.write("named.db", "Versi:2026121903\r\nSelesai:Selesai\r\n");
        std::vector<std::string> arguments;
        for (const auto& argument : c.arguments) {
            arguments.push_back(inDir(argument));
        }
        // Comes last, so that the option follows the case's own arguments, such as a named
        // database or a folder.
        arguments.emplace_back("--versi-database");

        const auto run = runScan(arguments, options);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        std::vector<std::string> expected;
        for (const auto& line : c.out) {
            expected.push_back(inDir(line));
        }
        // Compares the whole list, so an extra line fails too, such as a note about an unused
        // user's database where none is expected. For the refusals the list is empty and stdout
        // must be as well.
        EXPECT_EQ(linesOf(run.out), expected);
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            // The start is enough because a refusal may go on, for instance with the hint to
            // --help. ElementsAre still holds it to a single line.
            EXPECT_THAT(linesOf(run.err), ElementsAre(StartsWith(inDir(c.err))));
        }
    }
}

// The choice holds for a scan as for the version: a newer user's database names what it finds.
TEST_F(DatabaseVersion, AScanLooksUpInTheNewerUsersDatabase) {
    dir.write("program/Trelin.db", ShippedDatabase);
    dir.write("scan/eicar.txt", trelin::testing::Eicar);
    // Both databases list the same checksum, so the file is found whichever is used and exit code
    // 1 alone would prove nothing. The name Dari.Pengguna instead of Dari.Bawaan shows that
    // version 2026121902 was chosen over 2026121901.
    dir.write("data/trelin/Trelin.db",
              "Versi:2026121902\r\n6851CF3C:Dari.Pengguna\r\nSelesai:Selesai\r\n");

    const auto run = runScan({dir / "scan"}, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const auto lines = linesOf(run.out);
    // Stops the test before front() is called on an empty list, which would be undefined
    // behaviour.
    ASSERT_FALSE(lines.empty());
    // Checks the name, the tab and the path; the fields after the path are left open.
    EXPECT_THAT(lines.front(), StartsWith(joined("Dari.Pengguna\t", dir / "scan/eicar.txt")));
}

} // namespace
