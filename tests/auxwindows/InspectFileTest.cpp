// What the temporary database window finds out about a file, without the window.

#include "auxwindows/FileInspection.h"
#include "platform/NativeServices.h"
#include "signatures/BuiltinTables.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace trelin::auxwindows {
namespace {

// The number is the length divided by 1024, rounded to two decimals with exact halves going to the
// even digit: 128 / 1024 is 0.125 and gives 0.12, where rounding halves up would give 0.13. Zeros
// at the end are dropped, and the decimal separator with them when nothing follows it.
TEST(InspectFileKilobytes, TwoDecimalsHalvesToEvenNoTrailingZeros) {
    struct Case {
        std::uint64_t length;
        const char* point;
        const char* text;
    };
    // The last case is 2^64 - 1 bytes, which rounds up to 2^54 kilobytes. Adding to the length
    // before dividing would overflow there, and a double could not hold the length exactly.
    const Case cases[] = {
        {0, ".", "0"},
        {1, ".", "0"},                // 0.00098
        {5, ".", "0"},                // 0.0049
        {6, ".", "0.01"},             // 0.0059
        {128, ".", "0.12"},           // 0.125: half, to the even 12
        {384, ".", "0.38"},           // 0.375: half, to the even 38
        {640, ".", "0.62"},           // 0.625: half, to the even 62
        {1023, ".", "1"},             // 0.999 rounds up to a whole
        {1024, ".", "1"},             //
        {1536, ".", "1.5"},           //
        {1536, ",", "1,5"},           // the user's decimal separator
        {1126, ",", "1,1"},           // 1.0996
        {2560 + 10, ".", "2.51"},     // 2.5098
        {768000, ".", "750"},         //
        {768001, ".", "750"},         // 750.00098
        {5368709120, ".", "5242880"}, // 5 GiB: no grouping
        {UINT64_MAX, ".", "18014398509481984"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(kilobytes(c.length, c.point), c.text);
    }
}

// The limit is 750 * 1024 = 768000 bytes, itself included. One byte more is shown as "750" too, so
// the decision has to rest on the length and not on the size text.
TEST(InspectFileCanBeMarked, NeedsAChecksumAndAtMost750Kb) {
    struct Case {
        std::uint64_t length;
        const char* checksum;
        bool markable;
    };
    // A checksum of "0" or an empty one rules a file out even when its length is fine, as the two
    // cases of 10 bytes show.
    const Case cases[] = {
        {1, "E8B7BE43", true},
        {767999, "1234", true},
        {768000, "1234", true},
        {768001, "1234", false},
        {5368709120, "1234", false},
        {0, "0", false},
        {10, "0", false},
        {10, "", false},
        {0, "(kosong)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " " + c.checksum);
        EXPECT_EQ(canBeMarked(c.length, c.checksum), c.markable);
    }
}

class InspectFileInspectionTest : public ::testing::Test {
protected:
    testing::TempDir tmp;
    platform::NativeFileSystem files;
};

TEST_F(InspectFileInspectionTest, ReadableFilesGiveEveryFact) {
    // The patterns and names are taken from the tables themselves, so a change to the first entry
    // needs no change here.
    const auto& packer = signatures::packerSignatures().front();
    const auto& compiler = signatures::compilerSignatures().front();
    struct Case {
        const char* name;
        std::string content;
        const char* checksum;
        std::string packer;
        std::string compiler;
        std::string_view type;
    };
    // The last content has its patterns behind other bytes, so they must be found inside the file.
    // Its checksum depends on the tables and is therefore not compared. It starts with MZ but has
    // no ending, and its type is unknown: the type follows the name, not the content.
    const Case cases[] = {
        {"check.txt", "123456789", "CBF43926", "Tiada", "Tak Diketahui", "Text Document"},
        {"empty.exe", "", "(kosong)", "Tiada", "Tak Diketahui", "Application"},
        {"packed", "MZ.." + packer.pattern + ".." + compiler.pattern, nullptr, packer.name,
         compiler.name, "Tak diketahui."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.write(c.name, c.content);
        const auto facts = inspectFile(files, path);
        // A failed inspection gives an empty result, which must not be dereferenced below.
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->length, c.content.size());
        if (c.checksum != nullptr) {
            EXPECT_EQ(facts->checksumText, c.checksum);
        }
        EXPECT_EQ(facts->packer, c.packer);
        EXPECT_EQ(facts->compiler, c.compiler);
        EXPECT_EQ(facts->type, c.type);
    }
}

#ifndef _WIN32
// Links and FIFOs are made here with POSIX calls; wine can make neither.
TEST_F(InspectFileInspectionTest, LinkIsInspectedAsTheFileItNames) {
    // The target ends in .bin and the link in .exe, so the two names would give different types,
    // while length and checksum can only come from the target's nine bytes.
    const std::string target = tmp.write("target.bin", "123456789");
    const std::string link = tmp / "program.exe";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    const auto facts = inspectFile(files, link);

    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->length, 9u);
    EXPECT_EQ(facts->checksumText, "CBF43926");
    // The type comes from the name the user chose.
    EXPECT_EQ(facts->type, "Application");
}

#endif

TEST_F(InspectFileInspectionTest, WhatCannotBeReadGivesNothing) {
    // A name that does not exist and a folder, which exists but is no regular file.
    std::vector<std::string> paths{tmp / "missing.exe", tmp.makeFolder("dir")};
#ifndef _WIN32
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so an
    // inspection that opened it that way would hang and not fail.
    const std::string fifo = tmp / "pipe.exe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link itself exists, but the file it names does not, so following it finds nothing.
    const std::string dangling = tmp / "dangling.exe";
    ASSERT_EQ(::symlink((tmp / "gone").c_str(), dangling.c_str()), 0);
    paths.push_back(fifo);
    paths.push_back(dangling);
#endif
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(inspectFile(files, path));
    }
}

} // namespace
} // namespace trelin::auxwindows
