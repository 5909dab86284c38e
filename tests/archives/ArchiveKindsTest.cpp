// The reader over real archives of every kind it knows, made at test time by Python and the
// tools scripts/setup.sh installs (make_archives.py); a kind whose tool is missing is skipped.

#include "ArchiveWalk.h"
#include "archives/ArchiveReader.h"
#include "platform/NativeServices.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::archives {
namespace {

using testing::ArchiveWalk;

constexpr const char* PlantedName = "isi/contoh.exe";

// Makes the archive of `kind` in the folder; false when its tool is missing.
bool makeArchive(const std::string& kind, const testing::TempDir& dir) {
    const std::string command =
        std::string("python3 '") + TRELIN_MAKE_ARCHIVES + "' '" + kind + "' '" + dir.path() + "'";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        return false;
    }
    EXPECT_EQ(status, 0) << command;
    return status == 0;
}

// The archive of `kind` read from its open file (never again by its path), to its end.
struct ReadArchive {
    testing::TempDir dir;
    std::string planted;
    ArchiveReader::Opening opening;
    ArchiveWalk walk;
    std::unique_ptr<platform::InputFile> file;
    std::string archive;
};

std::unique_ptr<ReadArchive> readArchive(const std::string& kind, const ArchiveLimits& limits = {},
                                         bool walkIt = true) {
    auto read = std::make_unique<ReadArchive>();
    if (!makeArchive(kind, read->dir)) {
        return nullptr;
    }
    read->archive = read->dir / "archive";
    read->planted = testing::readFileBytes(read->dir / "planted");
    platform::NativeFileSystem files;
    read->file = files.openRegularFile(read->archive, platform::LinkPolicy::Refuse);
    EXPECT_NE(read->file, nullptr);
    if (!read->file) {
        return nullptr;
    }
    read->opening = ArchiveReader::open(*read->file, limits);
    if (walkIt && read->opening.reader) {
        testing::walkArchive(*read->opening.reader, "arsip", read->walk);
    }
    return read;
}

// How an archive's reading ended: at its opening, or after reading all it could.
ArchiveEnd endOf(const ReadArchive& read) {
    if (!read.opening.reader) {
        return read.opening.outcome.end;
    }
    return read.walk.end("arsip")->outcome.end;
}

struct Kind {
    const char* kind;
    const char* member; // the planted member's name; a lone stream's is libarchive's "data"
    bool sizeTold;
    // Where a flipped byte must be noticed: the middle (member data) where libarchive checks
    // the content; a header where it does not (tar has no checksum of its content, RAR's
    // stored members and gzip's CRC-32 are not checked), whose flipped content comes back as
    // it is, as the scan would see it on disk.
    std::size_t flipAt = Middle;
    static constexpr std::size_t Middle = std::size_t(-1);
};

class ArchiveKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(ArchiveKinds, ThePlantedMemberComesBackWithItsNameSizeAndExactBytes) {
    const Kind& kind = GetParam();
    const auto read = readArchive(kind.kind);
    if (!read) {
        GTEST_SKIP() << "no tool for " << kind.kind;
    }
    ASSERT_NE(read->opening.reader, nullptr) << read->opening.outcome.detail;
    const auto* planted = read->walk.member(std::string("arsip//") + kind.member);
    ASSERT_NE(planted, nullptr);
    EXPECT_EQ(planted->read, MemberContent::Whole);
    EXPECT_TRUE(planted->content == read->planted);
    if (kind.sizeTold) {
        EXPECT_EQ(planted->size, read->planted.size());
    }
    EXPECT_EQ(read->walk.end("arsip")->outcome.end, ArchiveEnd::Complete)
        << read->walk.end("arsip")->outcome.detail;
    // Every byte unpacked was the member's, and the source was read about once.
    EXPECT_EQ(read->opening.reader->usage().bytes, read->planted.size());
    EXPECT_LE(read->opening.reader->packedBytes(), 2 * read->file->length() + 256 * 1024);
}

TEST_P(ArchiveKinds, CutShortOrWithAByteFlippedIsNeverComplete) {
    const Kind& kind = GetParam();
    testing::TempDir made;
    if (!makeArchive(kind.kind, made)) {
        GTEST_SKIP() << "no tool for " << kind.kind;
    }
    const std::string archive = testing::readFileBytes(made / "archive");
    std::string flipped = archive;
    const std::size_t at = kind.flipAt == Kind::Middle ? archive.size() / 2 : kind.flipAt;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x55);
    for (const std::string& broken : {archive.substr(0, archive.size() / 2), flipped}) {
        auto opening = ArchiveReader::open(std::as_bytes(std::span(broken)));
        ArchiveEnd end = opening.outcome.end;
        if (opening.reader) {
            ArchiveWalk walk;
            testing::walkArchive(*opening.reader, "arsip", walk);
            end = walk.end("arsip")->outcome.end;
        }
        EXPECT_EQ(end, ArchiveEnd::Damaged) << (broken.size() < archive.size() ? "cut" : "flipped");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ArchiveKinds,
    ::testing::Values(Kind{"zip-stored", PlantedName, true},
                      Kind{"zip-deflated", PlantedName, true}, Kind{"zip-info", PlantedName, true},
                      Kind{"7z", PlantedName, true}, Kind{"tar", PlantedName, true, 100},
                      Kind{"tar.gz", PlantedName, true, 3}, Kind{"tar.bz2", PlantedName, true},
                      Kind{"tar.xz", PlantedName, true}, Kind{"tar.zst", PlantedName, true},
                      Kind{"cab", PlantedName, true}, Kind{"cab-mszip", PlantedName, true},
                      Kind{"rar4", PlantedName, true, 10}, Kind{"rar5", PlantedName, true, 12},
                      Kind{"gz", "data", false, 3}, Kind{"bz2", "data", false},
                      Kind{"xz", "data", false}, Kind{"zst", "data", false}),
    [](const ::testing::TestParamInfo<Kind>& kind) {
        std::string name = kind.param.kind;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(ArchiveOutcomes, SayWhyAnArchiveCouldNotBeRead) {
    struct Case {
        const char* kind;
        ArchiveEnd end;
    };
    for (const Case test :
         {Case{"zip-encrypted", ArchiveEnd::Encrypted}, Case{"7z-encrypted", ArchiveEnd::Encrypted},
          Case{"7z-encrypted-index", ArchiveEnd::Encrypted},
          Case{"zip-unsupported-method", ArchiveEnd::Unsupported}}) {
        const auto read = readArchive(test.kind);
        if (!read) {
            continue;
        }
        EXPECT_EQ(endOf(*read), test.end) << test.kind;
        EXPECT_TRUE(read->walk.member("arsip//isi/contoh.exe") == nullptr ||
                    read->walk.member("arsip//isi/contoh.exe")->read != MemberContent::Whole)
            << test.kind;
    }
}

TEST(ArchiveOutcomes, ZipsInZipsAreReadThreeDeepAndTheFourthIsRefused) {
    for (const int levels : {3, 4}) {
        const auto read = readArchive("zip-nested-" + std::to_string(levels));
        ASSERT_NE(read, nullptr);
        std::string path = "arsip";
        for (int level = 2; level <= levels; ++level) {
            path += "//dalam-" + std::to_string(level) + ".zip";
        }
        const auto* planted = read->walk.member(path + "//isi/contoh.exe");
        if (levels == 3) {
            ASSERT_NE(planted, nullptr);
            EXPECT_TRUE(planted->content == read->planted);
        } else {
            EXPECT_EQ(planted, nullptr);
            const auto* refused = read->walk.end(path);
            ASSERT_NE(refused, nullptr);
            EXPECT_EQ(refused->outcome.end, ArchiveEnd::LimitReached);
            EXPECT_EQ(refused->outcome.limit, ArchiveLimit::Nesting);
        }
        EXPECT_EQ(read->walk.end("arsip")->outcome.end, ArchiveEnd::Complete);
    }
}

TEST(ArchiveOutcomes, TwoGigabytesOfZerosStopAtTheRatioWithTheirMemoryBounded) {
    ArchiveLimits limits;
    limits.memberBytes = 256 << 20;
    const auto read = readArchive("zip-zeros", limits, false);
    ASSERT_NE(read, nullptr);
    ArchiveReader& reader = *read->opening.reader;
    ASSERT_TRUE(reader.next());
    platform::ByteBuffer buffer;
    // Its header tells 2 GiB: too large to be read whole, and nothing is asked for.
    EXPECT_EQ(reader.readContent(buffer), MemberContent::TooLarge);
    EXPECT_EQ(reader.largestRoom(), 0U);
    // Read in pieces, it stops at the ratio once past the first megabytes.
    std::vector<std::byte> piece(1 << 20);
    while (reader.readPiece(piece)) {
    }
    EXPECT_EQ(reader.outcome().end, ArchiveEnd::LimitReached);
    EXPECT_EQ(reader.outcome().limit, ArchiveLimit::Ratio);
    EXPECT_LE(reader.usage().bytes, 100 * reader.packedBytes() + piece.size());
    EXPECT_LT(reader.usage().bytes, std::uint64_t{1} << 30);
}

TEST(ArchiveOutcomes, ALoneStreamOfUntoldSizeGrowsItsBufferOnlyToTheLimit) {
    for (const bool ratio : {false, true}) {
        ArchiveLimits limits;
        // Room enough for the ratio to trip first, which a read ahead of the packed stream
        // puts off by a few megabytes.
        limits.memberBytes = ratio ? 64 << 20 : 8 << 20;
        limits.ratio = ratio ? 100 : 0;
        const auto read = readArchive("gz-zeros", limits, false);
        ASSERT_NE(read, nullptr);
        ArchiveReader& reader = *read->opening.reader;
        const auto member = reader.next();
        ASSERT_TRUE(member);
        EXPECT_FALSE(member->size);
        platform::ByteBuffer buffer;
        const MemberContent content = reader.readContent(buffer);
        EXPECT_LE(reader.largestRoom(), limits.memberBytes);
        if (ratio) {
            EXPECT_EQ(content, MemberContent::Stopped);
            EXPECT_EQ(reader.outcome().limit, ArchiveLimit::Ratio);
        } else {
            EXPECT_EQ(content, MemberContent::TooLarge);
            // Passed over, the rest counts against the whole budget: 512 MiB fit in 1 GiB.
            EXPECT_FALSE(reader.next());
            EXPECT_EQ(reader.outcome().end, ArchiveEnd::Complete);
            EXPECT_EQ(reader.usage().bytes, (std::uint64_t{512} << 20) + 2);
        }
    }
}

} // namespace
} // namespace trelin::archives
