// The signature list reads the database as the lookups do.

#include "signatures/SignatureListing.h"

#include "platform/NativeServices.h"
#include "signatures/BuiltinTables.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace trelin::signatures {
namespace {

// Each case gets its own temporary folder and database file, so no case sees another's data. Both
// results are checked: the names reached, and whether the reading got as far as the end line.
TEST(SignatureListing, ListsTheNamesTheReadingReachesAndSaysWhetherItEnded) {
    struct Case {
        const char* what;
        std::string_view database;
        std::vector<std::string> names;
        bool complete;
    };
    // A missing end line still yields the names read before it, but marks the listing as
    // incomplete. In the second case the text stops at "Selesai:Selesai\r": the final CR is
    // dropped, so the end line still counts.
    const Case cases[] = {
        {"sound", "65E3:w32.A\r\n1A2B:w32.B\r\nSelesai:Selesai\r\n", {"w32.A", "w32.B"}, true},
        {"end line cut after its CR", "65E3:w32.A\r\nSelesai:Selesai\r", {"w32.A"}, true},
        {"a byte-order mark before a quoted first line",
         "\xEF\xBB\xBF\"65E3:w32.A,varian\"\r\nSelesai:Selesai\r\n",
         {"w32.A,varian"},
         true},
        {"no end line", "65E3:w32.A\r\n", {"w32.A"}, false},
    };
    platform::NativeFileSystem files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        trelin::testing::TempDir dir;
        const auto listing = listSignatures(files, dir.write("Trelin.db", c.database));
        // The built-in names are expected after the database's own, in table order, even when the
        // database is incomplete.
        std::vector<std::string> expected = c.names;
        for (const auto& entry : virusSignatures()) {
            expected.emplace_back(entry.name);
        }
        EXPECT_EQ(listing.names, expected);
        EXPECT_EQ(listing.databaseComplete, c.complete);
    }
}

#ifdef __linux__
TEST(SignatureListing, ADatabaseTooLargeForMemoryListsTheBuiltInNamesOnly) {
    trelin::testing::TempDir dir;
    std::string path;
    try {
        // The shift is done in 64 bits because 1 << 40 does not fit a 32-bit int.
        path = dir.writeSparse("Trelin.db", std::uint64_t{1} << 40, "65E3:w32.A\r\n");
    } catch (const std::filesystem::filesystem_error& error) {
        GTEST_SKIP() << "no sparse terabyte here: " << error.what();
    }
    platform::NativeFileSystem files;
    const auto listing = listSignatures(files, path);
    EXPECT_FALSE(listing.databaseComplete);
    // The text given to the file holds a well-formed entry, so a count equal to the built-in table
    // shows that no name was taken from it.
    EXPECT_EQ(listing.names.size(), virusSignatures().size());
}
#endif

} // namespace
} // namespace trelin::signatures
