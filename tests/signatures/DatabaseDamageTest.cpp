// What a database says of itself when it cannot be read to its end line, and what a file too
// large for memory does to the lookups.

#include "platform/NativeServices.h"
#include "signatures/DatabaseLocation.h"
#include "signatures/SignatureDatabase.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>

namespace trelin::signatures {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of DatabaseDamage and not in the unnamed one below. Without it a failed comparison could show no
// more than the raw bytes of the struct. The two texts go through PrintToString, which escapes
// bytes such as 0xFF and shows the CR and LF inside a quoted unit.
void PrintTo(const DatabaseDamage& damage, std::ostream* out) {
    *out << "{kind " << static_cast<int>(damage.kind) << ", line " << damage.line << ", unit "
         << ::testing::PrintToString(damage.unit) << ", unreachable line " << damage.unreachableLine
         << " " << ::testing::PrintToString(damage.unreachableEntry) << "}";
}

namespace {

using Kind = DatabaseDamage::Kind;

// An expected value of nothing means that the reading came to the end line. Fields that a row does
// not set keep the defaults of DatabaseDamage, so a row without `unreachableLine` also says that
// no later entry was lost.
struct DamageCase {
    std::string_view what;
    std::string_view database;
    std::optional<DatabaseDamage> expected;
};

const std::vector<DamageCase>& damageCases() {
    static const std::vector<DamageCase> cases = {
        {"sound", "65E3:w32.A\r\nSelesai:Selesai\r\n", std::nullopt},
        {"end line cut after its CR", "65E3:w32.A\r\nSelesai:Selesai\r", std::nullopt},
        {"a byte-order mark and the end line", "\xEF\xBB\xBFSelesai:Selesai", std::nullopt},
        {"empty file", "", DatabaseDamage{.kind = Kind::Empty}},
        {"blank lines only", "\r\n\n\r\n,", DatabaseDamage{.kind = Kind::Empty}},
        {"a byte-order mark only", "\xEF\xBB\xBF\r\n", DatabaseDamage{.kind = Kind::Empty}},
        {"no end line", "65E3:w32.A\r\n1A2B:w32.B\r\n",
         DatabaseDamage{.kind = Kind::NoEndLine, .line = 2}},
        {"no end line, the last line unended", "65E3:w32.A\n\n1A2B:w32.B",
         DatabaseDamage{.kind = Kind::NoEndLine, .line = 3}},
        {"a line without a colon", "65E3:w32.A\r\nrusak\r\n1A2B:w32.B\r\nSelesai:Selesai\r\n",
         DatabaseDamage{.kind = Kind::UnitWithoutColon,
                        .line = 2,
                        .unit = "rusak",
                        .unreachableLine = 3,
                        .unreachableEntry = "1A2B:w32.B"}},
        {"a comma in a name", "1A2B:w32.A,varian\r\n3C4D:w32.B\r\nSelesai:Selesai\r\n",
         DatabaseDamage{.kind = Kind::UnitWithoutColon,
                        .line = 1,
                        .unit = "varian",
                        .unreachableLine = 2,
                        .unreachableEntry = "3C4D:w32.B"}},
        {"only the end line after the stop", "65E3:w32.A\nrusak\n\nSelesai:Selesai\n",
         DatabaseDamage{.kind = Kind::UnitWithoutColon, .line = 2, .unit = "rusak"}},
        {"entries after the end line are not missed", "rusak\r\nSelesai:Selesai\r\n65E3:x\r\n",
         DatabaseDamage{.kind = Kind::UnitWithoutColon, .line = 1, .unit = "rusak"}},
        {"units without a colon after the stop are passed over",
         "65E3:w32.A\r\nrusak\r\nlagi\r\n\r\n1A2B:w32.B\r\n",
         DatabaseDamage{.kind = Kind::UnitWithoutColon,
                        .line = 2,
                        .unit = "rusak",
                        .unreachableLine = 5,
                        .unreachableEntry = "1A2B:w32.B"}},
        {"a quoted unit over two lines, raw bytes kept",
         "65E3:w32.A\r\n\"\xFF\x01\r\nx\"\r\n1A2B:w32.B",
         DatabaseDamage{.kind = Kind::UnitWithoutColon,
                        .line = 2,
                        .unit = "\xFF\x01\r\nx",
                        .unreachableLine = 4,
                        .unreachableEntry = "1A2B:w32.B"}},
        {"a byte-order mark before a first line without a colon", "\xEF\xBB\xBFrusak\r\nA:b",
         DatabaseDamage{.kind = Kind::UnitWithoutColon,
                        .line = 1,
                        .unit = "rusak",
                        .unreachableLine = 2,
                        .unreachableEntry = "A:b"}},
    };
    return cases;
}

class DatabaseDamageTest : public ::testing::Test {
protected:
    platform::NativeFileSystem files;
    trelin::testing::TempDir dir;
};

TEST_F(DatabaseDamageTest, SaysWhatStopsTheReadingAndWhere) {
    for (const auto& row : damageCases()) {
        SCOPED_TRACE(row.what);
        // Each row gets a file name of its own from its index, so no row is judged by the file of
        // the row before.
        const auto path =
            dir.write("case" + std::to_string(&row - damageCases().data()) + ".db", row.database);
        SignatureDatabase database(files, path);
        // No lookup comes first: damage() has to read the file by itself.
        EXPECT_EQ(database.damage(), row.expected);
        EXPECT_EQ(DatabaseLocation::named(path).judge(files, database),
                  row.expected ? DatabaseProblem::Damaged : DatabaseProblem::None);
    }
}

TEST_F(DatabaseDamageTest, FollowsTheFileAsItIsRewrittenAndCountsFailedLookups) {
    const auto path = dir.write("Trelin.db", "65E3:w32.A\r\nSelesai:Selesai\r\n");
    SignatureDatabase database(files, path);
    EXPECT_EQ(database.damage(), std::nullopt);
    // An empty answer means that the search came to the end line without meeting the key. That is
    // a good answer, so it does not raise the count of failed lookups.
    EXPECT_EQ(database.lookup(0xFFFF), "");
    EXPECT_EQ(database.failedLookups(), 0u);

    dir.write("Trelin.db", "65E3:w32.A\r\nrusak\r\nSelesai:Selesai\r\n");
    EXPECT_EQ(database.lookup(0x65E3), "w32.A");
    EXPECT_EQ(database.lookup(0xFFFF), std::nullopt);
    EXPECT_EQ(database.failedLookups(), 1u);
    EXPECT_EQ(database.damage(),
              (DatabaseDamage{.kind = Kind::UnitWithoutColon, .line = 2, .unit = "rusak"}));

    std::filesystem::remove(path);
    EXPECT_EQ(database.damage(), std::nullopt) << "nothing read, nothing to judge";
    // With the file gone, a key that was found a moment ago must fail as well: no answer may come
    // from the earlier reading. The count goes on from 1 to 2, since neither the rewriting nor the
    // removal resets it.
    EXPECT_EQ(database.lookup(0x65E3), std::nullopt);
    EXPECT_EQ(database.failedLookups(), 2u);
}

#ifdef __linux__
TEST_F(DatabaseDamageTest, AFileTooLargeForMemoryIsDamagedAndEveryLookupFails) {
    // A terabyte that takes no disk, as a database named by mistake might be.
    std::string path;
    // The length is 2^40 bytes. A file system that cannot hold such a file throws here, and the
    // test is then skipped, as this says nothing about the database.
    try {
        path = dir.writeSparse("Trelin.db", std::uint64_t{1} << 40, "65E3:w32.A\r\n");
    } catch (const std::filesystem::filesystem_error& error) {
        GTEST_SKIP() << "no sparse terabyte here: " << error.what();
    }
    SignatureDatabase database(files, path);
    database.setMarkedChecksum(0xABCD);
    EXPECT_EQ(database.lookup(0x65E3), std::nullopt);
    // The marked checksum fails too: a mark gives no answer when the database itself could not be
    // read.
    EXPECT_EQ(database.lookup(0xABCD), std::nullopt);
    EXPECT_EQ(database.failedLookups(), 2u);
    EXPECT_EQ(database.damage(), DatabaseDamage{.kind = Kind::TooLarge});
    EXPECT_EQ(DatabaseLocation::named(path).judge(files, database), DatabaseProblem::Damaged);

    // Written over with a real database, it serves again.
    dir.write("Trelin.db", "65E3:w32.A\r\nSelesai:Selesai\r\n");
    // The same object is asked again, so the failure on the large file must not stick to it once
    // the file has changed.
    EXPECT_EQ(database.lookup(0x65E3), "w32.A");
    EXPECT_EQ(database.damage(), std::nullopt);
}
#endif

} // namespace
} // namespace trelin::signatures
