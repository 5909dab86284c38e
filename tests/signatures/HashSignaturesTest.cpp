/*
 * Checks how hash lists are parsed, looked up and gathered from disk. A list's text goes into
 * HashSignatures::add, which answers with nothing for a sound list or with the kind and line of
 * its damage; nameOf, allows and the calls that tell the digest kinds then ask about what was
 * stored. The later tests write lists into a temporary folder and load them through
 * HashListSources, whose result carries the paths read, the faults and the merged signatures. The
 * digests of "abc" serve as sample hashes, with 3 as their matching length.
 */
#include "signatures/HashSignatures.h"

#include "platform/NativeServices.h"
#include "signatures/HashListFiles.h"
#include "support/Joined.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace trelin::signatures {
namespace {

using platform::DigestKind;
using Damage = HashListDamage::Kind;
using trelin::testing::joined;

// Turns two hex digits at a time into one byte: "9001" gives 0x90 and 0x01, and the 32 digits of
// an MD5 fill bytes 0 to 15. Bytes past the digest keep what DigestValue starts with. An odd last
// digit is ignored.
platform::DigestValue digestOfHex(std::string_view hex) {
    platform::DigestValue value;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        value.bytes[i / 2] =
            static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return value;
}

// "", "abc" and "a" (one byte) under each digest.
constexpr std::string_view Md5OfAbc = "900150983cd24fb0d6963f7d28e17f72";
constexpr std::string_view Sha1OfAbc = "a9993e364706816aba3e25717850c26c9cd0d89d";
constexpr std::string_view Sha256OfAbc =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// One list text and the answer expected from add. Lines count from 1; the 0 that sound cases keep
// is not compared.
struct ParseCase {
    const char* what;
    HashListKind list;
    std::string text;
    std::optional<Damage> damage; // nothing: sound
    std::size_t line = 0;
};

TEST(HashListParse, SoundFilesAndEveryKindOfDamageWithItsLine) {
    const std::string md5 = std::string(Md5OfAbc);
    const std::string sha1 = std::string(Sha1OfAbc);
    const std::string sha256 = std::string(Sha256OfAbc);
    const std::vector<ParseCase> cases = {
        {"MD5 lines", HashListKind::Md5, joined(md5, ":3:Virus.Abc\n", md5, ":*:Virus.Any\n"), {}},
        {"uppercase hex", HashListKind::Md5, "900150983CD24FB0D6963F7D28E17F72:3:Upper", {}},
        {"CR LF and blank lines",
         HashListKind::Sha,
         joined(sha1, ":3:A\r\n\r\n", sha256, ":3:B\r\n"),
         {}},
        {"a name with colons", HashListKind::Md5, joined(md5, ":3:Name:With:Colons\n"), {}},
        {"an allow list of all kinds",
         HashListKind::Allow,
         joined(md5, ":3:a\n", sha1, ":3:b\n", sha256, ":*:c\n"),
         {}},
        {"empty file", HashListKind::Md5, "", {}},
        {"no colon", HashListKind::Md5, joined(md5, ":3:ok\nnonsense\n"), Damage::MissingField, 2},
        {"one colon", HashListKind::Md5, joined(md5, ":3\n"), Damage::MissingField, 1},
        {"hash too short", HashListKind::Md5, joined(md5.substr(1), ":3:x\n"), Damage::BadHash, 1},
        {"hash not hex", HashListKind::Md5, joined("g", md5.substr(1), ":3:x\n"), Damage::BadHash,
         1},
        {"SHA-256 in a .hdb", HashListKind::Md5, joined(sha256, ":3:x\n"), Damage::WrongHashKind,
         1},
        {"MD5 in a .hsb", HashListKind::Sha, joined(sha1, ":3:x\n", md5, ":3:x\n"),
         Damage::WrongHashKind, 2},
        {"size not a number", HashListKind::Md5, joined(md5, ":3k:x\n"), Damage::BadSize, 1},
        {"size empty", HashListKind::Md5, joined(md5, "::x\n"), Damage::BadSize, 1},
        {"size zero", HashListKind::Md5, joined(md5, ":0:x\n"), Damage::BadSize, 1},
        {"size negative", HashListKind::Md5, joined(md5, ":-3:x\n"), Damage::BadSize, 1},
        {"size past 64 bits", HashListKind::Md5, joined(md5, ":18446744073709551616:x\n"),
         Damage::BadSize, 1},
        {"name empty", HashListKind::Md5, joined(md5, ":3:\n"), Damage::EmptyName, 1},
        {"CR alone in the line", HashListKind::Md5, joined(md5, ":3\r:x\n"), Damage::BadSize, 1},
        {"line too long", HashListKind::Md5,
         joined(md5, ":3:ok\n\n", md5, ":3:", std::string(HashListLineLimit, 'n'), "\n"),
         Damage::LineTooLong, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HashSignatures hashes;
        const auto damage = hashes.add(c.list, platform::ByteBuffer::holding(c.text));
        // An ASSERT, since the lines below dereference c.damage, which must hold a value whenever
        // damage does. A mismatch ends the whole test, so the later cases are not tried.
        ASSERT_EQ(damage.has_value(), c.damage.has_value());
        if (damage) {
            EXPECT_EQ(damage->kind, *c.damage);
            EXPECT_EQ(damage->line, c.line);
            EXPECT_LE(damage->text.size(), HashListLineLimit);
            // Nothing of a damaged file counts.
            EXPECT_TRUE(hashes.empty());
        }
    }
}

TEST(HashListParse, LooksUpByDigestAndLengthAndTellsTheKindsALengthNeeds) {
    HashSignatures hashes;
    ASSERT_FALSE(hashes
                     .add(HashListKind::Md5,
                          platform::ByteBuffer::holding(joined(Md5OfAbc, ":3:Virus.Abc\n")))
                     .has_value());
    // Uppercase here, while the lookup below builds its digest from lowercase hex: both must come
    // to the same bytes. The * makes the entry match at length 4, which is not the length of
    // "abc".
    ASSERT_FALSE(hashes
                     .add(HashListKind::Sha,
                          platform::ByteBuffer::holding(
                              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD:*:"
                              "Virus.Any\n"))
                     .has_value());
    ASSERT_FALSE(
        hashes.add(HashListKind::Allow, platform::ByteBuffer::holding(joined(Sha1OfAbc, ":3:ok\n")))
            .has_value());
    EXPECT_EQ(hashes.signatureCount(), 2u);
    EXPECT_EQ(hashes.allowedCount(), 1u);

    EXPECT_EQ(hashes.nameOf(DigestKind::Md5, digestOfHex(Md5OfAbc), 3), "Virus.Abc");
    EXPECT_EQ(hashes.nameOf(DigestKind::Md5, digestOfHex(Md5OfAbc), 4), std::nullopt);
    EXPECT_EQ(hashes.nameOf(DigestKind::Sha256, digestOfHex(Sha256OfAbc), 4), "Virus.Any");
    // This SHA-1 stands only in the allow list, so it has no signature name although allows finds
    // it.
    EXPECT_EQ(hashes.nameOf(DigestKind::Sha1, digestOfHex(Sha1OfAbc), 3), std::nullopt);
    EXPECT_TRUE(hashes.allows(DigestKind::Sha1, digestOfHex(Sha1OfAbc), 3));
    EXPECT_FALSE(hashes.allows(DigestKind::Sha1, digestOfHex(Sha1OfAbc), 2));

    // At length 3 the MD5 entry of size 3 and the SHA-256 entry of any size can both match, so
    // both digests are wanted; at length 4 only the second is left. The allow list has no entry of
    // any size, so at length 4 it needs no digest.
    DigestSet three;
    three.add(DigestKind::Md5);
    three.add(DigestKind::Sha256);
    DigestSet other;
    other.add(DigestKind::Sha256);
    DigestSet allowedThree;
    allowedThree.add(DigestKind::Sha1);
    EXPECT_EQ(hashes.signatureKindsFor(3), three);
    EXPECT_EQ(hashes.signatureKindsFor(4), other);
    EXPECT_EQ(hashes.allowedKindsFor(3), allowedThree);
    EXPECT_TRUE(hashes.allowedKindsFor(4).empty());
    EXPECT_TRUE(hashes.signatureKindsFor(0).empty()); // an empty file is never examined
}

// The ending decides, in upper or lower case and with folders before it. A name that is just "hdb"
// has no ending and so no kind.
TEST(HashListParse, KindsByNameEnding) {
    EXPECT_EQ(hashListKindOf("a.hdb"), HashListKind::Md5);
    EXPECT_EQ(hashListKindOf("A.HSB"), HashListKind::Sha);
    EXPECT_EQ(hashListKindOf("/x/allow.fp"), HashListKind::Allow);
    EXPECT_EQ(hashListKindOf("Trelin.db"), std::nullopt);
    EXPECT_EQ(hashListKindOf("hdb"), std::nullopt);
}

TEST(HashListFiles, TheUsersFolderIsReadInNameOrderNeverThroughALinkAndDamageLeavesAFileOut) {
    testing::TempDir tmp;
    platform::NativeFileSystem files;
    const std::string folder = tmp.makeFolder("data/trelin");
    // Both files list the same hash and size, and b.hdb is written first. The name "First" found
    // below therefore shows that a.hdb was read before it and that the earlier entry is kept.
    tmp.write("data/trelin/b.hdb", joined(Md5OfAbc, ":3:Second\n"));
    tmp.write("data/trelin/a.hdb", joined(Md5OfAbc, ":3:First\n"));
    tmp.write("data/trelin/c.hsb", "broken\n");
    tmp.write("data/trelin/notes.txt", "not a list");
    tmp.write("elsewhere.fp", joined(Md5OfAbc, ":3:ok\n"));
#ifndef _WIN32
    std::filesystem::create_symlink(tmp / "elsewhere.fp", tmp / "data/trelin/linked.fp");
    constexpr std::size_t Faults = 2;
#else
    constexpr std::size_t Faults = 1; // links want privileges there
#endif

    const auto loaded = HashListSources::inUserFolder(folder).load(files);
    EXPECT_EQ(loaded.paths,
              (std::vector<std::string>{tmp / "data/trelin/a.hdb", tmp / "data/trelin/b.hdb"}));
    ASSERT_EQ(loaded.faults.size(), Faults);
    EXPECT_EQ(loaded.faults[0].path, tmp / "data/trelin/c.hsb");
    EXPECT_EQ(loaded.faults[0].damage.kind, Damage::MissingField);
    // Where Faults is 1 there is no faults[1] to look at.
    if (Faults == 2) {
        EXPECT_EQ(loaded.faults[1].path, tmp / "data/trelin/linked.fp");
        EXPECT_EQ(loaded.faults[1].damage.kind, Damage::NotARegularFile);
    }
    EXPECT_EQ(loaded.signatures.nameOf(DigestKind::Md5, digestOfHex(Md5OfAbc), 3), "First");
    // The link's target is a sound allow list with this very hash, so true here would mean that
    // the link had been followed.
    EXPECT_FALSE(loaded.signatures.allows(DigestKind::Md5, digestOfHex(Md5OfAbc), 3));

    // Of files given by name, a missing one is a fault of its own and does not keep the others
    // from loading.
    const auto named =
        HashListSources::named({tmp / "elsewhere.fp", tmp / "missing.hdb"}).load(files);
    EXPECT_EQ(named.paths, std::vector<std::string>{tmp / "elsewhere.fp"});
    ASSERT_EQ(named.faults.size(), 1u);
    EXPECT_EQ(named.faults[0].damage.kind, Damage::Missing);
    EXPECT_TRUE(named.signatures.allows(DigestKind::Md5, digestOfHex(Md5OfAbc), 3));

    EXPECT_TRUE(HashListSources::inUserFolder(tmp / "absent").load(files).signatures.empty());
}

} // namespace
} // namespace trelin::signatures
