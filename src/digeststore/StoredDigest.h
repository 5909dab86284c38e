#pragma once

#include "archives/ArchiveOutcome.h"
#include "platform/Digests.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelin::digeststore {

// What one read of some content gave the detectors: of a file, or of a member of an archive.
// Each field is there only when the read took it, so a stored digest never answers a question
// the read did not ask.
struct StoredContents {
    std::optional<std::uint32_t> crc; // none for empty content, or when it was not taken
    // The whole-file digests taken, by platform::DigestKind.
    std::array<std::optional<platform::DigestValue>, platform::DigestKindCount> digests{};
    // Whether the built-in patterns were searched, and the row of the first one found.
    bool patternsSearched = false;
    std::optional<std::uint32_t> virusRow; // only when patternsSearched

    friend bool operator==(const StoredContents&, const StoredContents&) = default;
};

// A member of an archive, at any level.
struct StoredMember {
    std::vector<std::string> names; // its name at each level, the outermost archive's first
    std::uint64_t length = 0;
    StoredContents contents;

    friend bool operator==(const StoredMember&, const StoredMember&) = default;
};

// Where the reading of an archive, or of one inside it, stopped before its end.
struct StoredStop {
    std::vector<std::string> names; // the members down to the archive that stopped
    archives::ArchiveEnd end = archives::ArchiveEnd::Damaged;
    archives::ArchiveLimit limit = archives::ArchiveLimit::None;
    std::string detail; // the reader's own words
    std::string member; // the member it stopped at, as stored

    friend bool operator==(const StoredStop&, const StoredStop&) = default;
};

// What an archive held, as far as it was read.
struct StoredArchive {
    // What decided which members were read and kept (the hash lists' kinds and lengths): with
    // other hash lists, other members may be wanted.
    std::uint64_t plans = 0;
    std::vector<StoredMember> members;
    std::uint64_t examined = 0; // the regular members read, at every level
    std::optional<StoredStop> stop;

    friend bool operator==(const StoredArchive&, const StoredArchive&) = default;
};

// What the read of one version of a file gave.
struct StoredDigest {
    StoredContents contents;
    std::optional<StoredArchive> archive; // nothing: not an archive

    friend bool operator==(const StoredDigest&, const StoredDigest&) = default;
};

} // namespace trelin::digeststore
