// The version line of a database: read in the one parse, damage when it is malformed or repeated,
// and never a change to what a lookup answers.

#include "platform/NativeServices.h"
#include "signatures/DatabaseLocation.h"
#include "signatures/SignatureDatabase.h"
#include "signatures/SignatureListing.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

namespace trelin::signatures {
namespace {

using Kind = DatabaseDamage::Kind;

// Opens small database texts through SignatureDatabase and compares the version and damage it
// reports with a table, then opens the same body with and without a leading version line and
// compares the two databases. Each text goes to its own file in the fixture's temporary directory,
// and one file system object serves every open. The table states its expected values by hand; the
// second test takes them from the plain twin, so a new body needs no expected answers.
struct VersionCase {
    std::string_view what;
    std::string_view database;
    // 0 stands for no accepted version. It does not follow from damage alone: the last row has a
    // good version and damage of another kind.
    std::uint64_t version;
    // The line counts from 1 and blank lines count too: in "not digits" the empty line is 2, so
    // the version line is 3. The unit is the line's text without its line end.
    std::optional<DatabaseDamage> damage;
};

const VersionCase versionCases[] = {
    {"valid, first line", "Versi:2026121901\r\n65E3:w32.A\r\nSelesai:Selesai\r\n", 2026121901,
     std::nullopt},
    {"valid, between entries",
     "65E3:w32.A\r\nVersi:2027010203\r\n1A2B:w32.B\r\nSelesai:Selesai\r\n", 2027010203,
     std::nullopt},
    {"missing", "65E3:w32.A\r\n1A2B:w32.B\r\nSelesai:Selesai\r\n", 0, std::nullopt},
    {"after the end line: never read", "65E3:w32.A\r\nSelesai:Selesai\r\nVersi:20261219\r\n", 0,
     std::nullopt},
    {"a key of another case is an entry", "versi:2026121901\r\n65E3:w32.A\r\nSelesai:Selesai\r\n",
     0, std::nullopt},
    {"nine digits", "65E3:w32.A\r\nVersi:202612190\r\nSelesai:Selesai\r\n", 0,
     DatabaseDamage{.kind = Kind::BadVersionLine, .line = 2, .unit = "Versi:202612190"}},
    {"eleven digits", "Versi:20261219010\r\nSelesai:Selesai\r\n", 0,
     DatabaseDamage{.kind = Kind::BadVersionLine, .line = 1, .unit = "Versi:20261219010"}},
    {"not digits", "65E3:w32.A\n\nVersi:2026-12-19\nSelesai:Selesai\n", 0,
     DatabaseDamage{.kind = Kind::BadVersionLine, .line = 3, .unit = "Versi:2026-12-19"}},
    {"empty", "Versi:\r\n65E3:w32.A\r\nSelesai:Selesai\r\n", 0,
     DatabaseDamage{.kind = Kind::BadVersionLine, .line = 1, .unit = "Versi:"}},
    {"a space before the digits", "Versi: 2026121901\r\nSelesai:Selesai\r\n", 0,
     DatabaseDamage{.kind = Kind::BadVersionLine, .line = 1, .unit = "Versi: 2026121901"}},
    {"two lines, the same version",
     "Versi:2026121901\r\n65E3:w32.A\r\nVersi:2026121901\r\nSelesai:Selesai\r\n", 0,
     DatabaseDamage{.kind = Kind::RepeatedVersionLine, .line = 3, .unit = "Versi:2026121901"}},
    {"two lines, the second malformed",
     "Versi:2026121901\r\nVersi:x\r\n65E3:w32.A\r\nSelesai:Selesai\r\n", 0,
     DatabaseDamage{.kind = Kind::RepeatedVersionLine, .line = 2, .unit = "Versi:x"}},
    {"a malformed line is named before a second one",
     "Versi:1\r\nVersi:2026121901\r\nSelesai:Selesai\r\n", 0,
     DatabaseDamage{.kind = Kind::BadVersionLine, .line = 1, .unit = "Versi:1"}},
    {"what stops the reading is named before the version",
     "Versi:1\r\n65E3:w32.A\r\nrusak\r\nSelesai:Selesai\r\n", 0,
     DatabaseDamage{.kind = Kind::UnitWithoutColon, .line = 3, .unit = "rusak"}},
    {"a version line alone is no empty file", "Versi:2026121901\r\n", 2026121901,
     DatabaseDamage{.kind = Kind::NoEndLine, .line = 1}},
};

class DatabaseVersionTest : public ::testing::Test {
protected:
    // The counter rises before the name is built, giving case1.db, case2.db and so on, so two
    // files written in one round never overwrite each other.
    std::string write(std::string_view content) {
        return dir.write("case" + std::to_string(++m_files) + ".db", content);
    }

    platform::NativeFileSystem files;
    trelin::testing::TempDir dir;

private:
    int m_files = 0;
};

TEST_F(DatabaseVersionTest, IsReadInTheParseAndAFaultyLineIsDamageWithItsLine) {
    for (const auto& row : versionCases) {
        SCOPED_TRACE(row.what);
        const auto path = write(row.database);
        SignatureDatabase database(files, path);
        // Asserted, since the next line dereferences it. Damaged rows must yield an index as well.
        ASSERT_NE(database.currentIndex(), nullptr);
        EXPECT_EQ(database.currentIndex()->version(), row.version);
        EXPECT_EQ(database.damage(), row.damage);
        // Judging by path must agree with the damage found: a fault in the version line alone is
        // enough for Damaged.
        EXPECT_EQ(DatabaseLocation::named(path).judge(files, database),
                  row.damage ? DatabaseProblem::Damaged : DatabaseProblem::None);
    }
}

// Every lookup answers as it does without the version line: the same entries, the same names,
// the same failures, and the version line is neither an entry nor a listed name.
TEST_F(DatabaseVersionTest, TheVersionLineChangesNoLookupAndIsNoEntryOrListedName) {
    // A checksum with two names, a body without an end line, and a body with a colonless line
    // between its entries.
    const std::string_view bodies[] = {
        "65E3:w32.A\r\n1A2B:w32.B\r\n65E3:w32.Kedua\r\nSelesai:Selesai\r\n",
        "65E3:w32.A\r\n1A2B:w32.B\r\n",
        "65E3:w32.A\r\nrusak\r\n1A2B:w32.B\r\nSelesai:Selesai\r\n",
    };
    // One well-formed and one malformed, so a damaged version must leave lookups alone too.
    const std::string_view versionLines[] = {"Versi:2026121901", "Versi:rusak"};
    // The first two occur in the bodies; the last two are in none of them.
    const std::uint32_t checksums[] = {0x65E3, 0x1A2B, 0xFFFF, 0};
    for (const auto body : bodies) {
        for (const auto line : versionLines) {
            SCOPED_TRACE(std::string(line).append(" before ").append(body));
            std::string withVersion(line);
            withVersion.append("\r\n").append(body);
            const auto plainPath = write(body);
            const auto versionPath = write(withVersion);
            SignatureDatabase plain(files, plainPath);
            SignatureDatabase versioned(files, versionPath);
            // Both databases get the same checksums in the same order before their failure counts
            // are compared below.
            for (const auto checksum : checksums) {
                EXPECT_EQ(versioned.lookup(checksum), plain.lookup(checksum)) << checksum;
            }
            EXPECT_EQ(versioned.failedLookups(), plain.failedLookups());
            EXPECT_EQ(versioned.currentIndex()->entryCount(), plain.currentIndex()->entryCount());
            EXPECT_EQ(listSignatures(files, versionPath).names,
                      listSignatures(files, plainPath).names);
        }
    }
}

} // namespace
} // namespace trelin::signatures
