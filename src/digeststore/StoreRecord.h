#pragma once

// How the store holds an entry in memory, shared by the table and its file format: the fields
// every file has in a few words, the rarer ones (whole-file digests, an archive's members)
// apart, so a million plain files cost no more than a million records.

#include "digeststore/StoredDigest.h"
#include "platform/FileStamp.h"

#include <cstdint>
#include <memory>

namespace trelin::digeststore {

// Days since 1 January 1970 (UTC).
using Day = std::uint32_t;

namespace field {
inline constexpr std::uint8_t Crc = 1;
inline constexpr std::uint8_t PatternsSearched = 2;
inline constexpr std::uint8_t VirusRow = 4;
inline constexpr std::uint8_t FirstDigest = 8; // and the next two bits, by platform::DigestKind
inline constexpr std::uint8_t Archive = 64;
// The fields of StoredContents, and every bit a stored record may carry.
inline constexpr std::uint8_t Contents = Crc | PatternsSearched | VirusRow | (7 * FirstDigest);
inline constexpr std::uint8_t Stored = Contents | Archive;
constexpr std::uint8_t digest(std::size_t kind) {
    return static_cast<std::uint8_t>(FirstDigest << kind);
}
} // namespace field

// What a record holds besides its few words.
struct RecordExtras {
    std::array<platform::DigestValue, platform::DigestKindCount> digests{};
    std::optional<StoredArchive> archive;
};

struct Record {
    platform::FileStamp stamp;
    Day lastSeen = 0;
    std::uint32_t crc = 0;
    std::uint32_t virusRow = 0;
    std::uint8_t fields = 0; // field:: bits
    // Met or changed by this process since the store was read: what a save merges into the
    // store on disk, which another process may have changed meanwhile. Never written.
    bool touched = false;
    std::shared_ptr<const RecordExtras> extras; // only with a digest or an archive

    bool before(const Record& other) const {
        return stamp.device != other.stamp.device ? stamp.device < other.stamp.device
                                                  : stamp.inode < other.stamp.inode;
    }
};

// The record of `digest`, and the digest of a record.
Record recordOf(const platform::FileStamp& stamp, const StoredDigest& digest, Day seen);
StoredDigest digestOf(const Record& record);

} // namespace trelin::digeststore
