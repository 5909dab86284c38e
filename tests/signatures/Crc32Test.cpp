/*
 * Checks the checksum functions against known values, for table entries, whole buffers, buffers
 * fed in pieces, and files. A running checksum is passed from call to call: the first piece starts
 * from 0 and each later one from the result before it. Files go through `inspectContent`, where
 * empty content has no checksum, whereas an empty buffer has the checksum 0.
 */
#include "signatures/Crc32.h"

#include "TestBytes.h"
#include "platform/NativeServices.h"
#include "signatures/ContentSearch.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace trelin::signatures {
namespace {

using testing::bytesOf;

// Holds one checksum in two readings of the same 32 bits. With the top bit set the signed one is
// the unsigned one less 2^32: 0xCBF43926 is 3421780262, and 3421780262 - 4294967296 = -873187034.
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

// The checksum of a file's whole content as the inspect window takes it; nothing when it is
// empty or cannot be read.
std::optional<std::int32_t> fileChecksum(platform::FileSystem& files, const std::string& path) {
    // Two kinds of absence become one here: no result for the path at all, and a result whose
    // checksum is empty.
    const auto names = inspectContent(files, path);
    return names ? names->checksum : std::nullopt;
}

class Crc32Test : public ::testing::Test {
protected:
    platform::NativeFileSystem files;
    trelin::testing::TempDir dir;
};

TEST_F(Crc32Test, TableHoldsTheReflectedPolynomialValues) {
    EXPECT_EQ(crc32TableEntry(0), 0x00000000u);
    EXPECT_EQ(crc32TableEntry(1), 0x77073096u);
    // Index 128 has only its top bit set. Seven shifts to the right bring that bit to the bottom
    // and the eighth applies the polynomial once, so this entry is the reflected polynomial
    // itself.
    EXPECT_EQ(crc32TableEntry(128), 0xEDB88320u);
    EXPECT_EQ(crc32TableEntry(255), 0x2D02EF8Du);
}

TEST_F(Crc32Test, KnownChecksumsOfBytes) {
    for (const auto& row : KnownChecksums) {
        SCOPED_TRACE(row.text);
        // Proves that the two numbers of the row agree, since later tests rely on the signed one
        // alone.
        EXPECT_EQ(asSigned(row.bits), row.asInteger);
        EXPECT_EQ(crc32(bytesOf(row.text)), row.bits);
        EXPECT_EQ(referenceCrc32(bytesOf(row.text)), row.bits);
        EXPECT_EQ(testing::bitwiseCrc32(row.text), row.bits);
    }
}

TEST_F(Crc32Test, FeedingInPiecesGivesTheChecksumOfTheWhole) {
    const std::string_view digits = "123456789";
    for (std::size_t cut = 0; cut <= digits.size(); ++cut) {
        // Starting at `cut` keeps the three pieces in order and gives 55 pairs of cuts. Where the
        // cuts meet each other or an end of the text, a piece is empty, so empty pieces are tried
        // in each place.
        for (std::size_t secondCut = cut; secondCut <= digits.size(); ++secondCut) {
            SCOPED_TRACE(std::to_string(cut) + " and " + std::to_string(secondCut));
            // The unary plus turns each lambda into a plain function pointer. The two lambdas have
            // different types, and the list needs a single one for its elements.
            for (const auto& calculate :
                 {+[](std::span<const std::byte> b, std::uint32_t p) { return crc32(b, p); },
                  +[](std::span<const std::byte> b, std::uint32_t p) {
                      return referenceCrc32(b, p);
                  }}) {
                auto checksum = calculate(bytesOf(digits.substr(0, cut)), 0);
                checksum = calculate(bytesOf(digits.substr(cut, secondCut - cut)), checksum);
                EXPECT_EQ(calculate(bytesOf(digits.substr(secondCut)), checksum), 0xCBF43926u);
            }
        }
    }
    // An empty piece leaves the running value alone.
    const auto partial = crc32(bytesOf("1234"));
    EXPECT_EQ(crc32(std::span<const std::byte>(), partial), partial);
    EXPECT_EQ(referenceCrc32(std::span<const std::byte>(), partial), partial);
}

TEST_F(Crc32Test, ChecksumOfAFileIsTheChecksumOfItsContent) {
    for (const auto& row : KnownChecksums) {
        // The row for empty text expects 0, which holds for a buffer; an empty file gives no value
        // and has its own test.
        if (row.text.empty()) {
            continue;
        }
        SCOPED_TRACE(row.text);
        const auto path = dir.write("known.bin", row.text);
        EXPECT_EQ(fileChecksum(files, path), std::optional<std::int32_t>(row.asInteger));
    }
}

TEST_F(Crc32Test, NoChecksumForEmptyMissingOrFolderPaths) {
    const std::string paths[] = {dir.write("empty.bin", ""), dir / "missing.bin",
                                 dir.makeFolder("folder"), dir.path()};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fileChecksum(files, path), std::nullopt); // no value, which is not 0
    }
}

TEST_F(Crc32Test, FilesLargerThanOneReadPieceAreChecksummedWhole) {
    testing::Random random(2024);
    const std::size_t MiB = std::size_t{1} << 20;
    // One byte short of 1 MiB, exactly that, and one byte more; then a whole number of MiB, and
    // last a length that leaves a remainder of 12345 bytes.
    for (const std::size_t length : {MiB - 1, MiB, MiB + 1, 2 * MiB, 3 * MiB + 12345}) {
        SCOPED_TRACE(length);
        const std::string content = testing::randomBytes(random, length);
        const auto path = dir.write("large.bin", content);
        // The expected value comes from the bitwise calculation, so a mistake in `crc32` cannot
        // appear on both sides and cancel out.
        EXPECT_EQ(fileChecksum(files, path),
                  std::optional<std::int32_t>(asSigned(testing::bitwiseCrc32(content))));
    }
}

TEST_F(Crc32Test, SparseFileIsReadToItsEnd) {
    // Zeros after the first piece still change the checksum, so a read that stops early shows.
    const std::uint64_t length = (std::uint64_t{5} << 20) + 3;
    const auto path = dir.writeSparse("sparse.bin", length, "head");
    // Builds in memory what the sparse file should read as: "head" followed by zeros, 5242883
    // bytes in all. The replacement overwrites four zeros, so the length stays equal to that of
    // the file.
    std::string content(static_cast<std::size_t>(length), '\0');
    content.replace(0, 4, "head");
    EXPECT_EQ(fileChecksum(files, path),
              std::optional<std::int32_t>(asSigned(testing::bitwiseCrc32(content))));
}

} // namespace
} // namespace trelin::signatures
