// The reader over archives made here byte by byte (tar), so these run without any tool, under
// wine too.

#include "archives/ArchiveReader.h"

#include "ArchiveWalk.h"
#include "TarBuilder.h"
#include "archives/FirstLook.h"
#include "platform/NativeServices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::archives {
namespace {

using testing::ArchiveWalk;
using testing::tarOf;

// A view, not a copy: the string must outlive each reader opened over it, which is why the tests
// keep their archive in a named variable.
std::span<const std::byte> bytesOf(const std::string& text) {
    return std::as_bytes(std::span(text));
}

// A file read straight on, as one that cannot jump back is, counting what it was asked for.
class ForwardFile final : public platform::InputFile {
public:
    // With the default npos the position can never reach `failAfter`, so reads never fail unless a
    // test asks for it.
    explicit ForwardFile(std::string content, std::size_t failAfter = std::string::npos)
        : m_content(std::move(content)), m_failAfter(failAfter) {}
    std::uint64_t length() const override { return m_content.size(); }
    std::optional<std::size_t> read(std::span<std::byte> into) override {
        // The check looks at where a read starts, so one that begins just below `failAfter` is
        // still served in full and the next one fails. The failure is lasting, because the
        // position no longer moves.
        if (m_position >= m_failAfter) {
            return std::nullopt;
        }
        // At the end of the content the step is 0, so the end is told as zero bytes read, apart
        // from the empty optional that tells a failure.
        const std::size_t step = std::min(into.size(), m_content.size() - m_position);
        std::memcpy(into.data(), m_content.data() + m_position, step);
        m_position += step;
        return step;
    }
    // Nothing ever moves the position back, so it is also the total of bytes handed out.
    std::size_t bytesRead() const { return m_position; }

private:
    std::string m_content;
    std::size_t m_failAfter;
    std::size_t m_position = 0;
};

// The sizes matter: 3002 bytes span several 512-byte tar blocks and end inside one, the empty
// member has a header and no content, and the last fits in a single block.
const std::vector<std::pair<std::string, std::string>> members{
    {"isi/contoh.exe", "MZ" + std::string(3000, 'x')},
    {"kosong.txt", ""},
    {"catatan.txt", "halo\n"},
};

void expectMembers(const ArchiveWalk& walk, const std::string& path) {
    // Must stop here on a mismatch, since the loop indexes both lists by the same number. An
    // ASSERT leaves only this helper, so the calling test goes on to its next source.
    ASSERT_EQ(walk.members.size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(walk.members[i].path, path + "//" + members[i].first);
        EXPECT_EQ(walk.members[i].read, MemberContent::Whole);
        EXPECT_EQ(walk.members[i].content, members[i].second);
        EXPECT_EQ(walk.members[i].size, members[i].second.size());
    }
    ASSERT_NE(walk.end(path), nullptr);
    EXPECT_EQ(walk.end(path)->outcome.end, ArchiveEnd::Complete);
}

TEST(ArchiveReader, ReadsTheSameMembersFromAFileFromAStreamAndFromMemory) {
    const std::string archive = tarOf(members);
    testing::TempDir dir;
    const std::string path = dir.write("contoh.tar", archive);
    platform::NativeFileSystem files;
    const auto file = files.openRegularFile(path, platform::LinkPolicy::Refuse);
    ASSERT_NE(file, nullptr);
    ForwardFile stream(archive);

    // Declared after the file, the stream and the archive string, so the readers are destroyed
    // before the sources they were opened on.
    std::vector<ArchiveReader::Opening> openings;
    openings.push_back(ArchiveReader::open(*file));
    openings.push_back(ArchiveReader::open(stream));
    openings.push_back(ArchiveReader::open(bytesOf(archive)));
    for (auto& opening : openings) {
        ASSERT_NE(opening.reader, nullptr);
        ArchiveWalk walk;
        testing::walkArchive(*opening.reader, "contoh.tar", walk);
        expectMembers(walk, "contoh.tar");
    }
}

TEST(ArchiveReader, APlainFileIsNoArchiveAfterOnlyItsFirstBytes) {
    // 1 MiB of one letter, so that reading on in search of a signature would show in the count of
    // bytes served.
    ForwardFile plain(std::string(1 << 20, 'a'));
    const auto opening = ArchiveReader::open(plain);
    EXPECT_EQ(opening.reader, nullptr);
    EXPECT_EQ(opening.outcome.end, ArchiveEnd::NotAnArchive);
    EXPECT_LE(plain.bytesRead(), FirstLookBytes);

    // The temporary string is gone after this statement; only the outcome is looked at afterwards.
    const auto empty = ArchiveReader::open(bytesOf(std::string()));
    EXPECT_EQ(empty.outcome.end, ArchiveEnd::NotAnArchive);
}

TEST(ArchiveReader, AFileThatCannotBeReadIsUnreadableNotDamaged) {
    const std::string archive = tarOf({{"besar.bin", std::string(400000, 'b')}});
    // The failure comes about halfway through the content of the only member, well after its
    // header, so the opening succeeds and the walk is what meets it.
    ForwardFile failing(archive, 200000);
    auto opening = ArchiveReader::open(failing);
    ASSERT_NE(opening.reader, nullptr);
    ArchiveWalk walk;
    testing::walkArchive(*opening.reader, "a.tar", walk);
    EXPECT_EQ(walk.end("a.tar")->outcome.end, ArchiveEnd::Unreadable);
}

TEST(ArchiveReader, CutShortOrWithAFlippedHeaderByteIsDamagedNeverComplete) {
    const std::string archive = tarOf(members);
    std::string flipped = archive;
    flipped[512 + 3584 + 10] ^= 0x20; // in the second member's header: its checksum fails
    // 2000 bytes end inside the first member's 3002 bytes of content. The list owns both strings
    // for the whole loop, so the view given to the reader stays valid.
    for (const std::string& broken : {archive.substr(0, 2000), flipped}) {
        auto opening = ArchiveReader::open(bytesOf(broken));
        // Damage may be noticed at the opening already, when there is no reader to walk; otherwise
        // the end of the walk replaces this one.
        ArchiveEnd end = opening.outcome.end;
        if (opening.reader) {
            ArchiveWalk walk;
            testing::walkArchive(*opening.reader, "a.tar", walk);
            end = walk.end("a.tar")->outcome.end;
        }
        EXPECT_EQ(end, ArchiveEnd::Damaged);
    }
}

TEST(ArchiveReader, AMillionEmptyMembersStopAtTheCountLimitHavingReadLittle) {
    testing::GeneratedTarFile million(1'000'000);
    ArchiveLimits limits;
    limits.members = 10'000;
    auto opening = ArchiveReader::open(million, limits);
    ASSERT_NE(opening.reader, nullptr);
    std::uint64_t yielded = 0;
    // `next()` gives nothing both at a proper end and at a limit, so the outcome has to be checked
    // after the loop to tell them apart.
    while (opening.reader->next()) {
        ++yielded;
    }
    EXPECT_EQ(yielded, 10'000U);
    EXPECT_EQ(opening.reader->outcome().end, ArchiveEnd::LimitReached);
    EXPECT_EQ(opening.reader->outcome().limit, ArchiveLimit::Members);
    // The headers up to the one past the limit, and at most a read ahead more.
    EXPECT_LE(million.bytesServed(), 10'001U * 512 + 1024 * 1024);
}

TEST(ArchiveReader, AMemberPastTheMemberLimitIsTooLargeAndTheRestIsStillRead) {
    const std::string archive =
        tarOf({{"besar.bin", std::string(300000, 'b')}, {"kecil.txt", "halo"}});
    ArchiveLimits limits;
    limits.memberBytes = 100000;
    auto opening = ArchiveReader::open(bytesOf(archive), limits);
    ASSERT_NE(opening.reader, nullptr);
    ArchiveWalk walk;
    testing::walkArchive(*opening.reader, "a.tar", walk);
    ASSERT_EQ(walk.members.size(), 2U);
    EXPECT_EQ(walk.members[0].read, MemberContent::TooLarge);
    EXPECT_EQ(walk.members[1].content, "halo");
    // A member too large to be read is a result of that member alone and does not end the archive.
    EXPECT_EQ(walk.end("a.tar")->outcome.end, ArchiveEnd::Complete);
    EXPECT_LE(walk.largestRoom, limits.memberBytes);
}

TEST(ArchiveReader, TheBytesLimitStopsAMemberAndPassingOverCountsToo) {
    ArchiveLimits limits;
    limits.totalBytes = 250000;
    // Zero turns the ratio limit off, leaving the total as the one that can trip.
    limits.ratio = 0;
    const std::string archive =
        tarOf({{"satu.bin", std::string(200000, '1')}, {"dua.bin", std::string(200000, '2')}});

    // Read whole, then passed over: the second member crosses the budget either way.
    for (const bool readThem : {true, false}) {
        auto opening = ArchiveReader::open(bytesOf(archive), limits);
        ASSERT_NE(opening.reader, nullptr);
        platform::ByteBuffer buffer;
        // Without a read, it is the following `next()` that passes over the content and counts it:
        // the third call crosses 250,000 at 50,000 bytes into dua.bin and ends the loop.
        while (opening.reader->next()) {
            if (readThem) {
                opening.reader->readContent(buffer);
            }
        }
        EXPECT_EQ(opening.reader->outcome().end, ArchiveEnd::LimitReached) << readThem;
        EXPECT_EQ(opening.reader->outcome().limit, ArchiveLimit::TotalBytes) << readThem;
        EXPECT_EQ(opening.reader->outcome().member, "dua.bin") << readThem;
        // At most 315,536 bytes, short of the 400,000 both members hold, so the second was not
        // unpacked to its end.
        EXPECT_LE(opening.reader->usage().bytes, limits.totalBytes + 64 * 1024);
    }
}

TEST(ArchiveReader, ALongNameIsCutToTheLimitAndSaysSo) {
    // 90 characters still fit the 100-byte name field of a tar header, so the cut comes from the
    // limit and not from the format.
    const std::string name(90, 'n');
    const std::string archive = tarOf({{name, "x"}});
    ArchiveLimits limits;
    limits.nameBytes = 16;
    auto opening = ArchiveReader::open(bytesOf(archive), limits);
    ASSERT_NE(opening.reader, nullptr);
    const auto member = opening.reader->next();
    ASSERT_TRUE(member);
    EXPECT_EQ(member->name, name.substr(0, 16));
    EXPECT_TRUE(member->nameShortened);
}

// A tar holding `levels - 1` tars one in another, the innermost holding the planted member.
std::string nestedTars(int levels) {
    std::string archive = tarOf({{"virus.exe", "MZ tertanam"}});
    // Built from the inside out, so the numbers count from the outside: three levels give
    // dalam-1.tar holding dalam-2.tar holding virus.exe, and one level skips the loop.
    for (int level = levels - 1; level >= 1; --level) {
        archive = tarOf({{"dalam-" + std::to_string(level) + ".tar", archive}});
    }
    return archive;
}

TEST(ArchiveReader, NestedArchivesAreReadDownToTheDepthLimitAndNoFurther) {
    struct Case {
        int levels;
        bool plantedRead;
    };
    for (const Case test : {Case{1, true}, Case{3, true}, Case{4, false}, Case{10, false}}) {
        const std::string archive = nestedTars(test.levels);
        auto opening = ArchiveReader::open(bytesOf(archive));
        ASSERT_NE(opening.reader, nullptr);
        ArchiveWalk walk;
        testing::walkArchive(*opening.reader, "a.tar", walk);

        std::string path = "a.tar";
        for (int level = 1; level < test.levels; ++level) {
            path += "//dalam-" + std::to_string(level) + ".tar";
            if (level == 3) {
                // The fourth level is a member, but never opened.
                ASSERT_NE(walk.end(path), nullptr) << test.levels;
                EXPECT_EQ(walk.end(path)->outcome.end, ArchiveEnd::LimitReached);
                EXPECT_EQ(walk.end(path)->outcome.limit, ArchiveLimit::Nesting);
                // The path stays at the refused archive, so the lookup below asks for a member
                // inside it, which must be missing for 4 levels and for 10 alike.
                break;
            }
        }
        const auto* planted = walk.member(path + "//virus.exe");
        EXPECT_EQ(planted != nullptr, test.plantedRead) << test.levels;
        if (planted) {
            EXPECT_EQ(planted->content, "MZ tertanam");
        }
        // Three levels yield dalam-1, dalam-2 and virus.exe; four or ten yield dalam-1 to dalam-3
        // and nothing deeper.
        EXPECT_LE(walk.members.size(), 3U) << test.levels;
    }
}

TEST(ArchiveReader, NestedArchivesShareOneBudget) {
    // Three archives of three members each, inside one: nine inner members, one limit of five.
    const std::string inner = tarOf({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    const std::string archive = tarOf({{"x.tar", inner}, {"y.tar", inner}, {"z.tar", inner}});
    ArchiveLimits limits;
    limits.members = 5;
    auto opening = ArchiveReader::open(bytesOf(archive), limits);
    ASSERT_NE(opening.reader, nullptr);
    ArchiveWalk walk;
    testing::walkArchive(*opening.reader, "a.tar", walk);
    // Counted in the order walked: x.tar, its a, b and c, then y.tar make five. The first member
    // inside y.tar would be the sixth, so y.tar ends at the limit.
    EXPECT_EQ(walk.members.size(), 5U);
    ASSERT_NE(walk.end("a.tar//y.tar"), nullptr);
    EXPECT_EQ(walk.end("a.tar//y.tar")->outcome.limit, ArchiveLimit::Members);
    // The outer archive ends for the same reason, as the budget spent inside y.tar is its own too;
    // z.tar is never reached.
    EXPECT_EQ(walk.end("a.tar")->outcome.limit, ArchiveLimit::Members);
}

} // namespace
} // namespace trelin::archives
