/*
 * Writes files with known patterns at chosen places and checks what a search of them reports.
 * `inspectContent` gives the packer name, the compiler name and the checksum of a file, while
 * `PatternSet` looks for patterns chosen by the test, in a file or in a buffer. Many cases sit
 * around multiples of 1 MiB, because a match divided between two read pieces is the one a
 * piecewise search loses most easily. Tests usually write the same path again for the next case,
 * so each search has to finish before the next write.
 */
#include "signatures/ContentSearch.h"

#include "CountingFileSystem.h"
#include "TestBytes.h"
#include "platform/NativeServices.h"
#include "signatures/Crc32.h"
#include "signatures/PatternSet.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace trelin::signatures {
namespace {

using namespace std::string_literals;

// These repeat the decoded bytes of the built-in tables, so a changed table row needs the same
// change here. The `s` suffix matters: `Mew` begins with zero bytes and would be empty without it.
const std::string Upx = "UPX!\x0C\x09"s;
const std::string Mew = "\x00\x00\x00MEW"s;
const std::string VisualBasic = "\x00\x00\x00MSVBVM60.DLL\x00\x00\x00"s;
const std::string Delphi = "W\0e\0d\0\x03\0T\0h\0u\0\x03\0F\0r\0i\0\x03\0S\0a\0t"s;
const std::string VisualCpp = "\x00\x00\x00\x00Microsoft Visual C++ Runtime"s;

constexpr std::size_t MiB = std::size_t{1} << 20;

// Filler bytes that hold none of the patterns of the tests.
std::string filler(std::size_t length) {
    // (i * 7) % 23 runs from 0 to 22, so the bytes are letters from 'a' to 'w', starting a, h, o,
    // v, f. Capitals, zero bytes and punctuation never occur, and each pattern placed in filler
    // has at least one of these.
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>('a' + (i * 7) % 23);
    }
    return bytes;
}

class ContentSearchTest : public ::testing::Test {
protected:
    // Whether the file holds `pattern`, searched as the inspection searches: in the pieces the
    // file is read in. Nothing when it cannot be opened or read.
    std::optional<bool> foundIn(const std::string& path, const std::string& pattern) {
        // The set holds one pattern, so its result is at index 0. A file that will not open and a
        // search that gives no result both end as nothing, which keeps "unreadable" apart from
        // "not found".
        const PatternSet set({pattern});
        const auto file = files.openRegularFile(path, platform::LinkPolicy::Follow);
        const auto found = file ? set.occurrencesIn(*file) : std::nullopt;
        return found ? std::optional<bool>(found->at(0)) : std::nullopt;
    }

    platform::NativeFileSystem files;
    trelin::testing::TempDir dir;
};

TEST_F(ContentSearchTest, PackerAndCompilerNamesOfFileContents) {
    struct Case {
        std::string_view what;
        std::string content;
        std::string_view packer;
        std::string_view compiler;
    };
    // "Tiada" and "Tak Diketahui" are the names given when no packer or no compiler matches.
    // Position in the file does not decide between two matches: MEW wins over an earlier UPX
    // because its table row comes first, and Visual Basic wins over Visual C++ in the same way.
    const Case cases[] = {
        {"empty file", "", "Tiada", "Tak Diketahui"},
        {"nothing known", filler(4096), "Tiada", "Tak Diketahui"},
        {"UPX at the very start", Upx + filler(100), "UPX", "Tak Diketahui"},
        {"UPX as the last six bytes", filler(100) + Upx, "UPX", "Tak Diketahui"},
        {"UPX is the whole file", Upx, "UPX", "Tak Diketahui"},
        {"UPX cut short", filler(10) + Upx.substr(0, 5), "Tiada", "Tak Diketahui"},
        {"both UPX and MEW: table order wins", Upx + filler(50) + Mew, "MEW", "Tak Diketahui"},
        {"PECompact without 89 08", filler(20) + "PECompact", "Tiada", "Tak Diketahui"},
        {"PECompact with 89 08", filler(20) + "\x89\x08PECompact", "PECompact", "Tak Diketahui"},
        {"Aspack", "\xC0.aspack\x00"s + filler(8), "Aspack", "Tak Diketahui"},
        {"Aspack in capitals", "\xC0.ASPACK\x00"s + filler(8), "Tiada", "Tak Diketahui"},
        {"Visual Basic", filler(33) + VisualBasic + filler(33), "Tiada", "MS Visual Basic 6.0"},
        {"Delphi", Delphi, "Tiada", "Borland Delphi 7"},
        {"Visual C++ before Visual Basic", VisualCpp + VisualBasic, "Tiada", "MS Visual Basic 6.0"},
        {"Visual C++", filler(5) + VisualCpp, "Tiada", "MS Visual C++"},
        {"packer and compiler", Mew + filler(9) + VisualCpp, "MEW", "MS Visual C++"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const auto path = dir.write("sample.exe", row.content);
        // The one read gives both names and the checksum of the whole file (none when empty).
        const auto names = inspectContent(files, path);
        // An empty file still gives names; only its checksum is absent. The assertion also guards
        // the dereferences that follow.
        ASSERT_TRUE(names.has_value());
        EXPECT_EQ(names->packer, row.packer);
        EXPECT_EQ(names->compiler, row.compiler);
        EXPECT_EQ(names->checksum,
                  row.content.empty()
                      ? std::nullopt
                      : std::optional(asSigned(crc32(testing::bytesOf(row.content)))));
    }
}

TEST_F(ContentSearchTest, UnreadablePathsGiveNoName) {
    // A missing file and a folder both give nothing at all, unlike a readable file without
    // matches, which gets the two fallback names.
    for (const auto& path : {dir / "missing.exe", dir.makeFolder("folder.exe")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(inspectContent(files, path).has_value());
        EXPECT_EQ(foundIn(path, "abc"), std::nullopt);
    }
}

TEST_F(ContentSearchTest, InspectionReadsALargeFileOnce) {
    // Three MiB and a little, with a packer across the first boundary and a compiler at the end.
    std::string content = filler(3 * MiB + 100);
    // The pattern is six bytes long, so starting at MiB - 3 puts three bytes on each side of the
    // boundary. Each replacement overwrites as many bytes as it inserts, which keeps the length
    // and the offsets valid.
    content.replace(MiB - 3, Upx.size(), Upx);
    content.replace(content.size() - VisualCpp.size(), VisualCpp.size(), VisualCpp);
    const auto path = dir.write("large.exe", content);
    CountingFileSystem counting;
    const auto names = inspectContent(counting, path);
    // Both names and the checksum have to come from a single pass; a separate read for any of them
    // would raise the count to 2.
    EXPECT_EQ(counting.opens(), 1);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->packer, "UPX");
    EXPECT_EQ(names->compiler, "MS Visual C++");
    EXPECT_EQ(names->checksum, asSigned(crc32(testing::bytesOf(content))));
}

TEST_F(ContentSearchTest, AFileReadInPiecesHoldsExactlyThePatternsItHolds) {
    const auto path = dir.write("data.bin", "head\x00\xFFmiddle\x00tail"s);
    EXPECT_EQ(foundIn(path, "head"), true);
    EXPECT_EQ(foundIn(path, "\x00\xFFmid"s), true);
    EXPECT_EQ(foundIn(path, "tail"), true);
    // The file ends in "tail", so four of these five bytes match before the content runs out. A
    // partial match at the end must not count.
    EXPECT_EQ(foundIn(path, "taill"), false);
    EXPECT_EQ(foundIn(path, "TAIL"), false);
    // An empty file can be read, so the answer is false and not nothing.
    EXPECT_EQ(foundIn(dir.write("empty.bin", ""), "a"), false);
}

// A match is found wherever it lies relative to the pieces the file is read in: the pattern is
// moved byte by byte across the first and second MiB boundaries of a larger file.
TEST_F(ContentSearchTest, MatchAcrossReadPieceBoundariesIsFound) {
    const std::string pattern = "Boundary-Pattern";
    const std::string base = filler(3 * MiB + 100);
    const auto path = dir.write("big.bin", base);
    // Shows that the filler alone does not hold the pattern; otherwise the matches found below
    // would prove nothing.
    ASSERT_EQ(foundIn(path, pattern), false);

    for (const std::size_t boundary : {MiB, 2 * MiB}) {
        // The pattern has 16 bytes, so the starts run from 16 before the boundary, where it ends
        // exactly there, through every split, to 16 after it: 33 positions for each boundary.
        for (std::size_t start = boundary - pattern.size(); start <= boundary + pattern.size();
             ++start) {
            {
                // Opening for both input and output keeps the existing content, where output alone
                // would truncate the file. The inner block closes the stream, so the bytes are
                // written out before the search opens the file.
                std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                file.seekp(static_cast<std::streamoff>(start));
                file.write(pattern.data(), static_cast<std::streamsize>(pattern.size()));
            }
            EXPECT_EQ(foundIn(path, pattern), true) << "at " << start;
            {
                std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                file.seekp(static_cast<std::streamoff>(start));
                // Puts the filler back, so the next round can only find its own copy of the
                // pattern and not one left from this round.
                file.write(base.data() + start, static_cast<std::streamsize>(pattern.size()));
            }
        }
    }
}

TEST_F(ContentSearchTest, PackerAcrossTheFirstMiBBoundaryIsNamed) {
    // In turn the six bytes are split three and three, end at the boundary, start at it, and lie
    // wholly behind it.
    for (const std::size_t start : {MiB - 3, MiB - 6, MiB, MiB + 7}) {
        std::string content = filler(2 * MiB);
        content.replace(start, Upx.size(), Upx);
        const auto path = dir.write("packed.exe", content);
        const auto names = inspectContent(files, path);
        ASSERT_TRUE(names.has_value());
        EXPECT_EQ(names->packer, "UPX") << "at " << start;
    }
}

TEST(PatternSet, FirstMatchIsTheFirstPatternInListOrder) {
    const PatternSet set({"ccc", "bb", "a"});
    struct Case {
        std::string_view content;
        std::optional<std::size_t> first;
    };
    // In "a bb ccc" all three patterns occur and "a" comes first in the text, yet the result is 0,
    // the index of "ccc" in the list. "cc b" holds only beginnings of patterns and matches none.
    const Case cases[] = {
        {"a bb ccc", 0},        {"abb", 1}, {"xxa", 2}, {"", std::nullopt},
        {"cc b", std::nullopt}, {"ccc", 0},
    };
    for (const auto& [content, first] : cases) {
        EXPECT_EQ(set.firstMatch(testing::bytesOf(content)), first) << '"' << content << '"';
    }
}

} // namespace
} // namespace trelin::signatures
