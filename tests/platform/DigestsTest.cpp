/*
 * Checks the digests against known answers: text is viewed as bytes, hashed, and compared in its
 * hex form. One table drives two ways of hashing, digestOf in a single call and a hasher fed byte
 * by byte, so a fault in only one of them shows. The other tests pin down the unused bytes of a
 * short digest and the displayed names.
 */
#include "platform/Digests.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace trelin::platform {
namespace {

// A view and no copy: the text has to outlive the span.
std::span<const std::byte> bytesOf(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

struct KnownDigest {
    DigestKind kind;
    std::string_view input;
    std::string_view hex;
};

// The published test vectors (RFC 1321, FIPS 180-2).
const KnownDigest KnownDigests[] = {
    {DigestKind::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {DigestKind::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {DigestKind::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {DigestKind::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {DigestKind::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {DigestKind::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {DigestKind::Sha256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
};

TEST(DigestsTest, KnownValuesInOneCallAndPieceByPiece) {
    for (const auto& known : KnownDigests) {
        SCOPED_TRACE(std::string(digestName(known.kind)) + " of \"" + std::string(known.input) +
                     "\"");
        EXPECT_EQ(digestText(known.kind, digestOf(known.kind, bytesOf(known.input))), known.hex);
        // One byte at a time, twice over one hasher: finish() starts it anew.
        const auto hasher = makeHasher(known.kind);
        for (int round = 0; round < 2; ++round) {
            // An empty input adds nothing at all, and finish() must still give the digest of zero
            // bytes.
            for (std::size_t i = 0; i < known.input.size(); ++i) {
                hasher->add(bytesOf(known.input.substr(i, 1)));
            }
            EXPECT_EQ(digestText(known.kind, hasher->finish()), known.hex);
        }
    }
}

TEST(DigestsTest, BytesPastTheDigestAreZero) {
    const auto md5 = digestOf(DigestKind::Md5, bytesOf("abc"));
    // An MD5 digest takes 16 bytes, so the check runs from index 16 to the end of the array.
    // Leftovers there would make equal digests differ wherever whole arrays are compared.
    for (std::size_t i = digestLength(DigestKind::Md5); i < md5.bytes.size(); ++i) {
        EXPECT_EQ(md5.bytes[i], 0) << i;
    }
}

TEST(DigestsTest, NamesAsUsersReadThem) {
    EXPECT_EQ(digestName(DigestKind::Md5), "MD5");
    EXPECT_EQ(digestName(DigestKind::Sha1), "SHA-1");
    EXPECT_EQ(digestName(DigestKind::Sha256), "SHA-256");
}

} // namespace
} // namespace trelin::platform
