#include "EngineHarness.h"
#include "engine/FileDigest.h"
#include "platform/Digests.h"
#include "support/Joined.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::enginetest {
namespace {

using platform::DigestKind;
using signatures::HashListKind;
using trelin::testing::joined;

std::string hexOf(DigestKind kind, std::string_view content) {
    return platform::digestText(kind, platform::digestOf(kind, bytesOf(content)));
}

void load(signatures::HashSignatures& hashes, HashListKind kind, const std::string& text) {
    ASSERT_FALSE(hashes.add(kind, platform::ByteBuffer::holding(text)).has_value()) << text;
}

// A line HASH:SIZE:NAME for `content`; `size` empty for the content's own length.
std::string lineFor(DigestKind kind, std::string_view content, std::string size,
                    std::string_view name) {
    if (size.empty()) {
        size = std::to_string(content.size());
    }
    return joined(hexOf(kind, content), ":", size, ":", name, "\n");
}

TEST(EngineHashDetection, MatchesByDigestAndLengthAndNamesTheDigest) {
    const std::string content = "the content a hash signature names";
    const std::string other = "the content no signature names at all";
    struct HashCase {
        const char* what;
        HashListKind list;
        DigestKind kind;
        std::string size; // empty: the content's own length
        bool listed;
        const char* remark;
    };
    const std::vector<HashCase> cases = {
        {"MD5 of its length", HashListKind::Md5, DigestKind::Md5, "", true, "MD5"},
        {"SHA-1 of its length", HashListKind::Sha, DigestKind::Sha1, "", true, "SHA-1"},
        {"SHA-256 of its length", HashListKind::Sha, DigestKind::Sha256, "", true, "SHA-256"},
        {"MD5 of another length", HashListKind::Md5, DigestKind::Md5, "35", false, ""},
        {"SHA-256 of another length", HashListKind::Sha, DigestKind::Sha256, "1", false, ""},
        {"MD5 of any length", HashListKind::Md5, DigestKind::Md5, "*", true, "MD5"},
        {"SHA-1 of any length", HashListKind::Sha, DigestKind::Sha1, "*", true, "SHA-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScanHarness harness;
        harness.write("named.txt", content);
        harness.write("other.txt", other);
        load(harness.hashes, c.list, lineFor(c.kind, content, c.size, "Hash.Named"));
        harness.scan();
        ASSERT_EQ(harness.view.rows.size(), c.listed ? 1u : 0u);
        EXPECT_EQ(harness.summary.examined, 2u);
        if (c.listed) {
            EXPECT_EQ(harness.view.rows[0].path, harness.under("named.txt"));
            EXPECT_EQ(harness.view.rows[0].virusName, "Hash.Named");
            EXPECT_EQ(harness.view.rows[0].remark, c.remark);
            EXPECT_EQ(harness.view.rows[0].size, content.size());
        }
    }
}

TEST(EngineHashDetection, KnowsNoSizeLimit) {
    // Past both limits: neither the checksum nor the patterns see it, a hash signature does.
    const std::string large(engine::LargeFileLimit + 12345, 'L');
    ScanHarness harness;
    harness.write("large.iso", large);
    load(harness.hashes, HashListKind::Sha, lineFor(DigestKind::Sha256, large, "", "Hash.Large"));
    harness.scan();
    ASSERT_EQ(harness.view.rows.size(), 1u);
    EXPECT_EQ(harness.view.rows[0].virusName, "Hash.Large");
    EXPECT_EQ(harness.view.rows[0].remark, "SHA-256");
    EXPECT_FALSE(harness.view.rows[0].crc.has_value());
}

TEST(EngineHashDetection, TheFirstLineOfADigestAndLengthWins) {
    const std::string content = "listed twice";
    ScanHarness harness;
    harness.write("twice.bin", content);
    load(harness.hashes, HashListKind::Md5,
         lineFor(DigestKind::Md5, content, "*", "Hash.First") +
             lineFor(DigestKind::Md5, content, "", "Hash.Second"));
    harness.scan();
    ASSERT_EQ(harness.view.rows.size(), 1u);
    EXPECT_EQ(harness.view.rows[0].virusName, "Hash.First");
}

TEST(EngineAllowList, SilencesTheFileWhicheverDetectorFindsIt) {
    const std::string byCrc = "known to the CRC database";
    const std::string byPattern = contentWith(virusRow(1).pattern, 3000);
    const std::string byHash = "known to a hash signature";
    struct AllowCase {
        const char* what;
        std::string content;
        std::string name; // of the file
        DigestKind allowedBy;
        std::string allowedSize;    // empty: the allowed content's own
        std::string allowedContent; // empty: the file's own
        bool listed;
    };
    const std::vector<AllowCase> cases = {
        {"CRC, allowed", byCrc, "crc.bin", DigestKind::Md5, "", "", false},
        {"CRC, another length allowed", byCrc, "crc.bin", DigestKind::Md5, "7", "", true},
        {"pattern, allowed", byPattern, "pattern.exe", DigestKind::Sha256, "", "", false},
        {"pattern, allowed by any length", byPattern, "pattern.exe", DigestKind::Sha1, "*", "",
         false},
        {"hash, allowed", byHash, "hash.txt", DigestKind::Sha1, "", "", false},
        {"hash, another content of its length allowed", byHash, "hash.txt", DigestKind::Sha1,
         std::to_string(byHash.size()), "another content", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScanHarness harness;
        harness.write(c.name, c.content);
        harness.listInDatabase({{keyOf(byCrc), "w32.Crc"}});
        load(harness.hashes, HashListKind::Md5, lineFor(DigestKind::Md5, byHash, "", "Hash.Sig"));
        load(harness.hashes, HashListKind::Allow,
             lineFor(c.allowedBy, c.allowedContent.empty() ? c.content : c.allowedContent,
                     c.allowedSize, "Bukan virus"));
        harness.scan();
        EXPECT_EQ(harness.view.rows.size(), c.listed ? 1u : 0u);
        EXPECT_EQ(harness.summary.found, c.listed ? 1u : 0u);
    }
}

TEST(EngineHashDigests, AreTakenOnlyForALengthALineNames) {
    ScanHarness harness;
    const std::string named = "twelve bytes";
    harness.write("a.txt", named);
    harness.write("b.txt", "thirteen byte");
    harness.write("c.txt", "not twelve nor thirteen");
    struct DigestCase {
        const char* what;
        std::string lists;                // MD5 lines
        std::vector<std::uint64_t> taken; // after a.txt, b.txt, c.txt
    };
    const std::vector<DigestCase> cases = {
        {"no lines", "", {0, 0, 0}},
        {"a line of twelve bytes", lineFor(DigestKind::Md5, named, "", "X"), {1, 1, 1}},
        {"a line of any length", lineFor(DigestKind::Md5, named, "*", "X"), {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        signatures::HashSignatures hashes;
        if (!c.lists.empty()) {
            load(hashes, HashListKind::Md5, c.lists);
        }
        engine::FileDigester digester(hashes);
        const auto folder = harness.files.openFolder(harness.root);
        ASSERT_NE(folder, nullptr);
        std::vector<std::uint64_t> taken;
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            const auto digest = digester.digest(*folder, {name, platform::EntryKind::RegularFile});
            EXPECT_TRUE(digest.readable);
            taken.push_back(digester.digestsTaken());
        }
        EXPECT_EQ(taken, c.taken);
    }
}

} // namespace
} // namespace trelin::enginetest
