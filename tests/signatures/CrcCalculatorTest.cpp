/*
 * Checks `clsCRC`, a calculator that keeps the running checksum inside the object, where `Value`
 * reads it back as a signed 32-bit number. `AddBytes` continues from what was fed before, while
 * `CalculateBytes` and `CalculateFile` start afresh; `Clear` and assigning `Algorithm` reset the
 * value to 0. Most tests use one calculator for many inputs, so anything left over from an earlier
 * input would show up as a wrong result.
 */
#include "TestBytes.h"
#include "platform/NativeServices.h"
#include "signatures/clsCRC.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace trelin::signatures {
namespace {

using testing::bytesOf;

// `asInteger` is the form the calculator returns, and `bits` is the same value unsigned, for
// comparison with the bitwise calculation. For "a", 0xE8B7BE43 is 3904355907, and less 2^32 that
// is -390611389.
struct KnownChecksum {
    std::string_view text;
    std::uint32_t bits;
    std::int32_t asInteger;
};

const KnownChecksum KnownChecksums[] = {
    {"", 0x00000000u, 0},
    {"a", 0xE8B7BE43u, -390611389},
    {"123456789", 0xCBF43926u, -873187034},
    {"ob", 0x000065E3u, 26083},
    {"The quick brown fox jumps over the lazy dog", 0x414FA339u, 1095738169},
};

class CrcCalculatorTest : public ::testing::Test {
protected:
    // Each calculator is built on this file system. As a member of the fixture it outlives the
    // calculators, which are local to the test bodies.
    platform::NativeFileSystem files;
    trelin::testing::TempDir dir;
};

TEST_F(CrcCalculatorTest, TableHoldsTheReflectedPolynomialValues) {
    const clsCRC crc(files);
    EXPECT_EQ(crc.tableEntry(0), 0x00000000u);
    EXPECT_EQ(crc.tableEntry(1), 0x77073096u);
    EXPECT_EQ(crc.tableEntry(128), 0xEDB88320u);
    EXPECT_EQ(crc.tableEntry(255), 0x2D02EF8Du);
}

TEST_F(CrcCalculatorTest, KnownChecksumsOfBytes) {
    clsCRC crc(files); // one calculator for every row: CalculateBytes starts afresh each time
    for (const auto& row : KnownChecksums) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(asSigned(row.bits), row.asInteger);
        EXPECT_EQ(crc.CalculateBytes(bytesOf(row.text)), row.asInteger);
        // The result stays in the object after the call, so reading it gives the value just
        // returned.
        EXPECT_EQ(crc.Value(), row.asInteger);
        EXPECT_EQ(testing::bitwiseCrc32(row.text), row.bits);
    }
}

TEST_F(CrcCalculatorTest, FeedingInPiecesGivesTheChecksumOfTheWhole) {
    const std::string_view digits = "123456789";
    clsCRC crc(files);
    for (std::size_t cut = 0; cut <= digits.size(); ++cut) {
        for (std::size_t secondCut = cut; secondCut <= digits.size(); ++secondCut) {
            // Needed for each pair of cuts: without it the first piece would continue from the
            // checksum of the previous round.
            crc.Clear();
            crc.AddBytes(bytesOf(digits.substr(0, cut)));
            crc.AddBytes(bytesOf(digits.substr(cut, secondCut - cut)));
            // Each call returns the checksum of everything fed since the clearing, so the last of
            // the three gives that of all nine digits.
            EXPECT_EQ(crc.AddBytes(bytesOf(digits.substr(secondCut))), -873187034)
                << "cut at " << cut << " and " << secondCut;
        }
    }
    // An empty sequence leaves the running value alone.
    crc.Clear();
    const auto partial = crc.AddBytes(bytesOf("1234"));
    EXPECT_EQ(crc.AddBytes({}), partial);
    // Completes "123456789" after the empty call. This shows that the stored state was left alone,
    // and not just that the returned number was the same.
    EXPECT_EQ(crc.AddBytes(bytesOf("56789")), -873187034);
}

TEST_F(CrcCalculatorTest, AlgorithmSelectsNothingAndClearsTheRunningValue) {
    clsCRC crc(files);
    EXPECT_EQ(crc.Algorithm(), 0);
    EXPECT_EQ(crc.Value(), 0); // a cleared register reads as 0

    struct Case {
        std::int32_t assigned;
        std::int32_t reads;
    };
    // Only an assigned 0 reads back as 0; the other values, positive or negative, read back as -1.
    for (const auto& [assigned, reads] :
         {Case{1, -1}, Case{-5, -1}, Case{0x7FFFFFFF, -1}, Case{0, 0}, Case{-1, -1}}) {
        SCOPED_TRACE(assigned);
        // Gives the running value something to lose, so that the 0 read after the assignment shows
        // a real reset.
        crc.AddBytes(bytesOf("12345"));
        crc.Algorithm(assigned);
        EXPECT_EQ(crc.Algorithm(), reads);
        EXPECT_EQ(crc.Value(), 0);
        // The same checksum comes out whichever value was assigned. It would differ if any of the
        // earlier "12345" were still in the running value.
        EXPECT_EQ(crc.AddBytes(bytesOf("123456789")), -873187034);
    }
}

TEST_F(CrcCalculatorTest, ChecksumOfAFileIsTheChecksumOfItsContent) {
    clsCRC crc(files);
    for (const auto& row : KnownChecksums) {
        // An empty file gives no value, not the 0 this row holds for an empty buffer.
        if (row.text.empty()) {
            continue;
        }
        SCOPED_TRACE(row.text);
        const auto path = dir.write("known.bin", row.text);
        // The same path is rewritten for each row and the calculator is kept, so this also shows
        // that a file's checksum does not continue from the one before.
        EXPECT_EQ(crc.CalculateFile(path), std::optional<std::int32_t>(row.asInteger));
        EXPECT_EQ(crc.Value(), row.asInteger);
    }
}

TEST_F(CrcCalculatorTest, NoChecksumForEmptyMissingOrFolderPaths) {
    clsCRC crc(files);
    // Four ways to have no content: a file of length zero, a path with nothing there, a folder
    // inside the temporary folder, and the temporary folder itself.
    const std::string paths[] = {dir.write("empty.bin", ""), dir / "missing.bin",
                                 dir.makeFolder("folder"), dir.path()};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(crc.CalculateFile(path), std::nullopt); // no value, which is not 0
    }
}

TEST_F(CrcCalculatorTest, FilesLargerThanOneReadPieceAreChecksummedWhole) {
    testing::Random random(2024);
    const std::size_t MiB = std::size_t{1} << 20;
    clsCRC crc(files);
    // The lengths fall just below, on and just above 1 MiB, then on a later multiple of it, and
    // last 12345 bytes past one.
    for (const std::size_t length : {MiB - 1, MiB, MiB + 1, 2 * MiB, 3 * MiB + 12345}) {
        SCOPED_TRACE(length);
        const std::string content = testing::randomBytes(random, length);
        const auto path = dir.write("large.bin", content);
        EXPECT_EQ(crc.CalculateFile(path),
                  std::optional<std::int32_t>(asSigned(testing::bitwiseCrc32(content))));
    }
}

TEST_F(CrcCalculatorTest, SparseFileIsReadToItsEnd) {
    // Zeros after the first piece still change the checksum, so a read that stops early shows.
    const std::uint64_t length = (std::uint64_t{5} << 20) + 3;
    const auto path = dir.writeSparse("sparse.bin", length, "head");
    std::string content(static_cast<std::size_t>(length), '\0');
    content.replace(0, 4, "head");
    clsCRC crc(files);
    EXPECT_EQ(crc.CalculateFile(path),
              std::optional<std::int32_t>(asSigned(testing::bitwiseCrc32(content))));
}

} // namespace
} // namespace trelin::signatures
