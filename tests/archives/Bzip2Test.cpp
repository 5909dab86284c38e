// The bzip2 streams decoded a block a thread, against libbz2's own decoding on one thread: the
// same bytes, the same end, whatever the stream holds.

#include "ArchiveWalk.h"
#include "TarBuilder.h"
#include "archives/ArchiveReader.h"
#include "archives/Bzip2Decoding.h"
#include "archives/Bzip2Layout.h"
#include "archives/Bzlib.h"
#include "archives/ParallelBzip2.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::archives {
namespace {

using Bytes = std::vector<std::byte>;

// Content that packs into blocks of different sizes: runs, text and bytes of no pattern.
Bytes contentOf(std::size_t size, std::uint32_t seed) {
    // The bytes depend on size and seed alone, so a failing case can be repeated exactly.
    Bytes content(size);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps by definition, giving the same sequence on every platform.
        state = state * 1664525u + 1013904223u;
        // Every 50,000 bytes the kind changes: noise, the alphabet over and over, then runs of 700
        // equal bytes. At i = 120'000 the part is 2, and 120'000 / 700 = 171, divisible by 3, so
        // the byte is 0. Noise takes the state's top byte, as the low bits of such a generator
        // repeat after short periods.
        const std::size_t part = (i / 50'000) % 3;
        const auto value = part == 0 ? state >> 24 : part == 1 ? 'a' + (i % 26) : (i / 700) % 3;
        content[i] = static_cast<std::byte>(value & 0xffu);
    }
    return content;
}

// libbz2's stream of `content`, in blocks of 100,000 bytes.
Bytes compressed(const Bytes& content) {
    // The worst case libbz2 asks room for: content that cannot be packed grows by up to one
    // percent and 600 bytes.
    Bytes packed(content.size() + content.size() / 100 + 600);
    // Goes in as the room available and comes back as the stream's length, to which the buffer is
    // then cut.
    auto size = static_cast<unsigned int>(packed.size());
    const int status =
        BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &size,
                                 const_cast<char*>(reinterpret_cast<const char*>(content.data())),
                                 static_cast<unsigned int>(content.size()), 1, 0, 0);
    EXPECT_EQ(status, BZ_OK);
    packed.resize(size);
    return packed;
}

// What a decoding gave up to where it stopped; the bytes before a failure are kept, so two
// decoders can be compared on broken streams as well.
struct Decoded {
    Bytes bytes;
    bool complete = false;
};

Decoded serially(std::span<const std::byte> packed) {
    // An empty piece marks the proper end of the stream, while no piece at all means that decoding
    // failed. The second ends the loop with complete still false.
    Decoded decoded;
    Bzip2Serial serial(packed);
    while (const auto piece = serial.next()) {
        if (piece->empty()) {
            decoded.complete = true;
            break;
        }
        decoded.bytes.insert(decoded.bytes.end(), piece->begin(), piece->end());
    }
    return decoded;
}

Decoded inParallel(std::span<const std::byte> packed, Bzip2Layout layout, bool* serial = nullptr,
                   std::size_t blockBytes = 4 << 20) {
    // Reads by the same protocol as serially(), so both results can be compared field by field.
    Decoded decoded;
    ParallelBzip2 decoder(packed, std::move(layout), 4, blockBytes);
    while (const auto piece = decoder.read()) {
        if (piece->empty()) {
            decoded.complete = true;
            break;
        }
        decoded.bytes.insert(decoded.bytes.end(), piece->begin(), piece->end());
    }
    // Asked only after the last read, so that a fallback at any point of the stream is seen.
    if (serial != nullptr) {
        *serial = decoder.decodedSerially();
    }
    return decoded;
}

// One block's CRC field changed, and the stream's combined CRC made to match it, so only
// decoding the block tells.
void damageBlockCrc(Bytes& packed, const Bzip2Layout& layout, std::size_t which) {
    // Bits are numbered from the top of each byte, as bzip2 writes them: bit 10 is in byte 1 under
    // the mask 0x80 >> 2 = 0x20.
    const auto flip = [&](std::uint64_t bit) {
        packed[static_cast<std::size_t>(bit / 8)] ^=
            std::byte{static_cast<unsigned char>(0x80u >> (bit % 8))};
    };
    // A block starts with its 48-bit magic, followed by its 32-bit CRC with the highest bit first.
    flip(layout.blocks[which].startBit + 48 + 31); // the CRC's lowest bit
    // Rotating the combined CRC left once per later block moves that bit: flip it there too.
    const std::size_t later = layout.blocks.size() - 1 - which;
    // The end-of-stream magic follows the last block directly and is also 48 bits long, with the
    // combined CRC after it. This needs all blocks of the layout to be in one stream, since each
    // stream has a combined CRC of its own.
    const std::uint64_t end = layout.blocks.back().endBit;
    // With five blocks and the third one changed, two blocks come later, so bit 2 of the combined
    // CRC is flipped, at end + 77. The remainder is there because a rotation by 32 brings the bit
    // back to its place.
    flip(end + 48 + 31 - (later % 32));
}

TEST(Bzip2Layout, FindsEveryBlockOfSeveralAndOfOne) {
    const Bytes several = compressed(contentOf(450'000, 1));
    const auto layout = bzip2Layout(several);
    ASSERT_TRUE(layout);
    EXPECT_GE(layout->blocks.size(), 4u); // blocks of 100,000 bytes after its runs are packed
    // The four header bytes, "BZh" and the block size digit, come first.
    EXPECT_EQ(layout->blocks.front().startBit, 32u);
    for (std::size_t i = 1; i < layout->blocks.size(); ++i) {
        // Blocks adjoin to the bit, with no padding to whole bytes between them.
        EXPECT_EQ(layout->blocks[i].startBit, layout->blocks[i - 1].endBit);
    }
    const auto one = bzip2Layout(compressed(contentOf(30'000, 2)));
    ASSERT_TRUE(one);
    // 30,000 bytes of noise fit in a single block of 100,000.
    EXPECT_EQ(one->blocks.size(), 1u);
}

TEST(Bzip2Layout, RefusesWhatIsNotWholeStreams) {
    const Bytes packed = compressed(contentOf(250'000, 3));
    EXPECT_FALSE(bzip2Layout(std::span(packed).first(packed.size() - 1))) << "cut short";
    EXPECT_FALSE(bzip2Layout(std::span(packed).first(packed.size() / 2))) << "cut in half";
    Bytes trailing = packed;
    trailing.push_back(std::byte{0});
    EXPECT_FALSE(bzip2Layout(trailing)) << "a byte after the stream";
    Bytes crc = packed;
    // Up to seven bits of padding may fill the last byte, so a change there could miss the CRC.
    // The byte before it holds nothing but CRC bits.
    crc[crc.size() - 2] ^= std::byte{1}; // the combined CRC
    EXPECT_FALSE(bzip2Layout(crc));
    // Empty input has no layout, rather than one of no blocks.
    EXPECT_FALSE(bzip2Layout({}));
}

struct Case {
    const char* name;
    std::vector<std::size_t> streams; // the content's size in each stream
    bool damage;                      // a block's data changed
    bool damageCrc;                   // a block's CRC changed (and the combined one to match)
};

class Bzip2Decoders : public ::testing::TestWithParam<Case> {};

TEST_P(Bzip2Decoders, GiveWhatOneThreadGives) {
    const Case& c = GetParam();
    Bytes content;
    Bytes packed;
    // Each stream gets a seed of its own, so swapped or repeated streams would show in the bytes.
    std::uint32_t seed = 10;
    for (const std::size_t size : c.streams) {
        const Bytes part = contentOf(size, ++seed);
        content.insert(content.end(), part.begin(), part.end());
        const Bytes stream = compressed(part);
        packed.insert(packed.end(), stream.begin(), stream.end());
    }
    // Taken while the stream is still intact. The damage below changes bits inside a block but not
    // where blocks begin and end, so this layout still describes the stream.
    auto layout = bzip2Layout(packed);
    ASSERT_TRUE(layout);
    if (c.damage) {
        const auto& block = layout->blocks[layout->blocks.size() / 2];
        // The sum of two bit positions divided by 16 is the byte halfway between them: for bits
        // 800 and 1600, byte 150, which is bit 1200. That is far from the block's magic and CRC at
        // its start.
        packed[static_cast<std::size_t>((block.startBit + block.endBit) / 16)] ^= std::byte{0x20};
    }
    if (c.damageCrc) {
        damageBlockCrc(packed, *layout, layout->blocks.size() / 2);
        layout = bzip2Layout(packed);
        ASSERT_TRUE(layout) << "the combined CRC still matches";
    }
    const Decoded one = serially(packed);
    bool fellBack = false;
    const Decoded many = inParallel(packed, *layout, &fellBack);
    // Compared for damaged streams too: both ways have to stop after the same bytes.
    EXPECT_EQ(many.complete, one.complete);
    EXPECT_TRUE(many.bytes == one.bytes) << many.bytes.size() << " against " << one.bytes.size();
    if (c.damage || c.damageCrc) {
        EXPECT_FALSE(one.complete);
        EXPECT_TRUE(fellBack);
        EXPECT_LT(one.bytes.size(), content.size());
        // What came before the damage, in whole pieces (libbz2 checks a block at its end).
        EXPECT_EQ(one.bytes.size() % Bzip2PieceBytes, 0u);
    } else {
        EXPECT_TRUE(one.complete);
        // Without this the case could pass on the fallback's output, with the threaded decoding
        // never tested.
        EXPECT_FALSE(fellBack);
        EXPECT_TRUE(one.bytes == content);
    }
}

// The ten-byte stream between two larger ones gives a tiny block with stream boundaries on both
// sides. The last field of each row changes a CRC and not the data, so the block decodes and only
// its check fails.
INSTANTIATE_TEST_SUITE_P(
    Streams, Bzip2Decoders,
    ::testing::Values(Case{"SeveralBlocks", {450'000}, false, false},
                      Case{"OneBlock", {60'000}, false, false},
                      Case{"ManyStreams", std::vector<std::size_t>(20, 70'000), false, false},
                      Case{"StreamsOfSeveralBlocks", {250'000, 10, 330'000}, false, false},
                      Case{"ADamagedBlock", {450'000}, true, false},
                      Case{"ADamagedBlockInManyStreams", std::vector<std::size_t>(9, 120'000), true,
                           false},
                      Case{"ABlockCrcThatDiffers", {450'000}, false, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Bzip2Decoders, AMagicMetInsideABlockIsDecodedAgainOnOneThread) {
    const Bytes content = contentOf(450'000, 4);
    const Bytes packed = compressed(content);
    auto layout = bzip2Layout(packed);
    ASSERT_TRUE(layout);
    // As if the block magic also stood in the middle of the second block's bits.
    Bzip2Block& second = layout->blocks[1];
    // Copied before the end is moved, so it keeps the original end. A block over bits 1000 to 3000
    // becomes 1000 to 2000 and 2000 to 3000, still adjoining as a found layout would.
    Bzip2Block half = second;
    second.endBit = half.startBit = (second.startBit + second.endBit) / 2;
    // Inserting may move the vector's storage, so the reference to the second block must not be
    // used from here on.
    layout->blocks.insert(layout->blocks.begin() + 2, half);
    std::vector<std::byte> out;
    // Half a block cannot be decoded by itself, which is what has to set off the fallback below.
    EXPECT_EQ(decodeBzip2Block(packed, layout->blocks[1], 4 << 20, out), BlockDecoding::Failed);
    bool fellBack = false;
    const Decoded many = inParallel(packed, *layout, &fellBack);
    EXPECT_TRUE(fellBack);
    EXPECT_TRUE(many.complete);
    // The false boundary must cost only time: no byte may be lost or given twice where the decoder
    // changes over.
    EXPECT_TRUE(many.bytes == content);
}

TEST(Bzip2Decoders, ABlockLargerThanTheRoomIsDecodedAgainOnOneThread) {
    // bzip2 first shortens each run of up to 255 equal bytes to five, so the three million become
    // about 59,000 and fit in one block of 100,000.
    const Bytes content(3'000'000, std::byte{'z'}); // one block of runs unpacks to megabytes
    const Bytes packed = compressed(content);
    const auto layout = bzip2Layout(packed);
    ASSERT_TRUE(layout);
    std::vector<std::byte> out;
    // Room for 1,048,576 bytes against a block of 3,000,000. The result differs from Failed, as
    // the block itself is sound.
    EXPECT_EQ(decodeBzip2Block(packed, layout->blocks[0], 1 << 20, out), BlockDecoding::TooLarge);
    bool fellBack = false;
    const Decoded many = inParallel(packed, *layout, &fellBack, 1 << 20);
    EXPECT_TRUE(fellBack);
    EXPECT_TRUE(many.complete);
    EXPECT_TRUE(many.bytes == content);
}

TEST(Bzip2Decoders, AStreamCutShortIsNeverComplete) {
    const Bytes packed = compressed(contentOf(450'000, 5));
    const Decoded cut = serially(std::span(packed).first(packed.size() * 2 / 3));
    EXPECT_FALSE(cut.complete);
    // Three bytes do not even hold the four-byte stream header.
    EXPECT_FALSE(serially(std::span(packed).first(3)).complete);
}

// The reader over a tar.bz2 decoded a block a thread, against the same stream with one byte
// after it, which the layout refuses, so libarchive decodes it alone (and ignores that byte).
std::string readingOf(const std::string& packed, const ArchiveLimits& limits) {
    // The reader is given a view of the packed bytes, so the string has to outlive it; it is the
    // caller's and does.
    auto opening = ArchiveReader::open(std::as_bytes(std::span(packed)), limits);
    if (!opening.reader) {
        return "not opened " + std::to_string(static_cast<int>(opening.outcome.end));
    }
    testing::ArchiveWalk walk;
    testing::walkArchive(*opening.reader, "a.tar.bz2", walk);
    // One line for each member and each end, so that two readings are compared as a whole and a
    // mismatch shows where they part. Contents count by their size only.
    std::string text;
    for (const auto& member : walk.members) {
        text += member.path + " " + std::to_string(member.content.size()) + " " +
                std::to_string(static_cast<int>(member.read)) + "\n";
    }
    for (const auto& end : walk.ends) {
        text += "end " + end.path + " " + std::to_string(static_cast<int>(end.outcome.end)) + " " +
                std::to_string(static_cast<int>(end.outcome.limit)) + "\n";
    }
    return text;
}

class Bzip2Reading : public ::testing::TestWithParam<int> {};

TEST_P(Bzip2Reading, MeetsEveryLimitWhereLibarchiveAloneMeetsIt) {
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 12; ++i) {
        // Sizes run from 60,000 to 137,000 bytes, so each member begins with 50,000 bytes of noise
        // and none reaches the next noisy part at 150,000. The noise alone keeps about 600,000
        // bytes in the packed stream.
        const Bytes content =
            contentOf(60'000 + 7'000 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(i));
        members.emplace_back(
            "folder/member" + std::to_string(i) + ".exe",
            std::string(reinterpret_cast<const char*>(content.data()), content.size()));
    }
    // The only member above the 200,000 bytes of the member limit, and one that packs to almost
    // nothing. With it the contents reach 3,182,000 bytes, about five times the packed size, which
    // is well over a ratio of 2.
    members.emplace_back("runs.bin", std::string(2'000'000, 'r'));
    const std::string tar = testing::tarOf(members);
    const Bytes packedBytes =
        compressed(Bytes(reinterpret_cast<const std::byte*>(tar.data()),
                         reinterpret_cast<const std::byte*>(tar.data()) + tar.size()));
    std::string packed(reinterpret_cast<const char*>(packedBytes.data()), packedBytes.size());
    ASSERT_GE(packed.size(), 128u * 1024) << "large enough to be decoded a block a thread";
    ASSERT_GE(bzip2Layout(packedBytes)->blocks.size(), 2u);

    ArchiveLimits limits;
    // Each case tightens one limit to a value these members exceed: 13 members against 5, for
    // instance. Parameter 0 leaves the defaults as they are.
    switch (GetParam()) {
    case 1:
        limits.members = 5;
        break;
    case 2:
        limits.totalBytes = 500'000;
        break;
    case 3:
        limits.ratio = 2;
        limits.ratioFreeBytes = 64 * 1024;
        break;
    case 4:
        limits.memberBytes = 200'000;
        break;
    default:
        break;
    }
    std::string damaged = packed;
    // One flipped bit in the middle, so that damage and a limit also meet in the same reading.
    damaged[damaged.size() / 2] ^= 0x10;
    for (const std::string& stream : {packed, damaged}) {
        // Adding a char appends the zero byte itself; a string literal "\0" would add nothing.
        const std::string alone = readingOf(stream + '\0', limits);
        EXPECT_EQ(readingOf(stream, limits), alone);
        // Two readings that both failed to open would also be equal, so this makes sure that the
        // archive was really walked.
        EXPECT_NE(alone.find("end a.tar.bz2"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, Bzip2Reading, ::testing::Values(0, 1, 2, 3, 4));

} // namespace
} // namespace trelin::archives
