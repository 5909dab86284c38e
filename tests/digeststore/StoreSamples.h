/*
 * Builds fixed, repeatable values for tests of the digest store: stamps computed from an inode,
 * digests computed from a seed, and a list of named digests. The list grows in stages: a working
 * copy gains a field or two, is copied into the list, and is then built on for the next sample.
 * Nothing is random, so two calls give equal values.
 */
#pragma once

// Stamps and digests the store's tests keep: every field of a digest absent in one and present
// in another, archives with members and stops.

#include "digeststore/StoredDigest.h"
#include "platform/FileStamp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trelin::digeststore::testing {

// A change time of late 2026, before which every sample changed.
inline constexpr std::int64_t SampleTime = 1'797'000'000'000'000'000;
// A floor later than every sample's change time.
inline constexpr std::int64_t LaterFloor = SampleTime + 1'000'000'000'000;

// Inode 3 gives a third value of 1003 and a last value 21 past SampleTime. That last value stays
// below LaterFloor while inode * 7 is under 1'000'000'000'000, so keep inodes small.
inline platform::FileStamp sampleStamp(std::uint64_t inode, std::uint64_t device = 2049) {
    return {device, inode, 1000 + inode,
            SampleTime - 5'000'000'000 + static_cast<std::int64_t>(inode),
            SampleTime + static_cast<std::int64_t>(inode) * 7};
}

inline platform::DigestValue filledDigest(platform::DigestKind kind, std::uint8_t seed) {
    platform::DigestValue value;
    for (std::size_t i = 0; i < platform::digestLength(kind); ++i) {
        // The cast keeps the low eight bits: with seed 200, byte 5 is 200 + 65 = 265, stored as 9.
        // Bytes past the kind's length are not written here.
        value.bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
    }
    return value;
}

inline StoredContents contentsWith(std::uint32_t crc, std::uint8_t seed) {
    StoredContents contents;
    contents.crc = crc;
    contents.patternsSearched = true;
    for (const auto kind : platform::AllDigestKinds) {
        contents.digests[static_cast<std::size_t>(kind)] = filledDigest(kind, seed);
    }
    return contents;
}

// Named digests, from the plainest (an empty file: nothing at all) to an archive with members
// three levels down whose reading stopped.
struct SampleDigest {
    std::string name;
    StoredDigest digest;
};

inline std::vector<SampleDigest> sampleDigests() {
    std::vector<SampleDigest> samples;
    samples.push_back({"an empty file", {}});
    StoredDigest crcOnly;
    crcOnly.contents.crc = 0x6851CF3C;
    samples.push_back({"a checksum alone", crcOnly});
    StoredDigest searched = crcOnly;
    searched.contents.patternsSearched = true;
    samples.push_back({"searched, no pattern found", searched});
    StoredDigest found = searched;
    // Row 0 is a real find and must stay distinct from no row at all, as in the sample before.
    found.contents.virusRow = 0;
    samples.push_back({"the first pattern found", found});
    // Above 2'147'483'647, so the row does not fit a signed 32-bit number.
    found.contents.virusRow = 4'000'000'000U;
    samples.push_back({"a pattern of a large row", found});
    for (const auto kind : platform::AllDigestKinds) {
        StoredDigest one;
        one.contents.digests[static_cast<std::size_t>(kind)] = filledDigest(kind, 7);
        samples.push_back({"only " + std::string(platform::digestName(kind)), one});
    }
    StoredDigest everything;
    everything.contents = contentsWith(0, 200);
    everything.contents.virusRow = 3;
    samples.push_back({"every field", everything});

    StoredDigest archive = crcOnly;
    // The archive part is now present but empty, which must not be mistaken for the absent one of
    // crcOnly.
    archive.archive.emplace();
    samples.push_back({"an archive of no member looked at", archive});
    archive.archive->examined = 7;
    archive.archive->plans = 0x0123456789ABCDEFULL;
    archive.archive->members.push_back({{"a.exe"}, 5, contentsWith(0xFFFFFFFF, 1)});
    archive.archive->members.push_back({{"inner.zip", "b.com"}, 0, {}});
    StoredContents third;
    third.patternsSearched = true;
    third.virusRow = 12;
    // The length 5 is given because the name holds a zero byte, where a plain C string would end
    // after one letter; 1ULL << 40 needs more than 32 bits.
    archive.archive->members.push_back(
        {{"x.tar", std::string("n\0ul\xff", 5), "deep/c.scr"}, 1ULL << 40, third});
    samples.push_back({"an archive with members at three levels", archive});
    // An empty member path, with the members added above still in place.
    archive.archive->stop = StoredStop{{},
                                       archives::ArchiveEnd::Encrypted,
                                       archives::ArchiveLimit::None,
                                       "Passphrase required",
                                       ""};
    samples.push_back({"an archive that could not be started", archive});
    archive.archive->stop = StoredStop{{"inner.zip", "big.bin"},
                                       archives::ArchiveEnd::LimitReached,
                                       archives::ArchiveLimit::MemberBytes,
                                       "",
                                       "big.bin"};
    samples.push_back({"an archive stopped inside", archive});
    return samples;
}

} // namespace trelin::digeststore::testing
