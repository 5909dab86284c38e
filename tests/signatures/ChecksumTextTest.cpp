#include "signatures/ChecksumText.h"

#include "TestBytes.h"
#include "platform/NativeServices.h"
#include "signatures/ContentSearch.h"
#include "signatures/Crc32.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <vector>

namespace trelin::signatures {
namespace {

TEST(ChecksumText, UppercaseHexadecimalWithoutLeadingZeros) {
    struct Case {
        std::optional<std::int32_t> checksum;
        std::string_view text;
    };
    const Case cases[] = {
        {std::nullopt, "0"},      {0, "0"},
        {0x65E3, "65E3"},         {asSigned(0xCBF43926u), "CBF43926"},
        {-873187034, "CBF43926"}, {0x0000000F, "F"},
        {0x00ABCDEF, "ABCDEF"},   {0x10000000, "10000000"},
        {0x7FFFFFFF, "7FFFFFFF"}, {asSigned(0x80000000u), "80000000"},
        {-1, "FFFFFFFF"},
    };
    for (const auto& [checksum, text] : cases) {
        EXPECT_EQ(checksumText(checksum), text) << (checksum ? *checksum : 0);
    }
}

// The key of a database line is read back into the checksum it is the text of; the other
// texts, that no checksum is written as, are in DatabaseLookupTest's table of keys.
TEST(ChecksumText, ReadsBackIntoItsChecksum) {
    std::vector<std::uint32_t> checksums = {
        0,      1,          9,          0xA,        0xF,        0x10,       0xFF,
        0x65E3, 0x0ABCDEF0, 0x7FFFFFFF, 0x80000000, 0xCBF43926, 0xFFFFFFFE, 0xFFFFFFFF};
    testing::Random random(29);
    for (int i = 0; i < 1000; ++i) {
        // Every length of text: the shift leaves one to eight digits.
        checksums.push_back(static_cast<std::uint32_t>(random.next()) >> (4 * (i % 8)));
    }
    for (const auto checksum : checksums) {
        const auto text = checksumText(asSigned(checksum));
        EXPECT_EQ(checksumFromText(text), checksum) << text;
    }
}

TEST(ChecksumText, OfAFileChecksumIsTheDatabaseKeyForm) {
    trelin::testing::TempDir dir;
    platform::NativeFileSystem files;
    // The checksum the inspect window takes of a file; nothing when it is empty or missing.
    const auto checksumOf = [&](const std::string& path) {
        const auto names = inspectContent(files, path);
        return names ? names->checksum : std::nullopt;
    };
    EXPECT_EQ(checksumText(checksumOf(dir.write("ob.bin", "ob"))), "65E3");
    EXPECT_EQ(checksumText(checksumOf(dir.write("digits.bin", "123456789"))), "CBF43926");
    EXPECT_EQ(checksumText(checksumOf(dir.write("empty.bin", ""))), "0");
    EXPECT_EQ(checksumText(checksumOf(dir / "missing.bin")), "0");
}

} // namespace
} // namespace trelin::signatures
