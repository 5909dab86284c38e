#pragma once

#include "archives/ArchiveReader.h"
#include "engine/DetectorPlan.h"
#include "platform/Digests.h"
#include "platform/FileSystem.h"
#include "platform/ReadFailure.h"
#include "signatures/PatternSet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::engine {

struct ArchiveDigest;
class StoreUse;

// What the detectors need to know of one entry of a folder, taken from a single read of its
// content: the content itself is not kept.
struct FileDigest {
    // The length in bytes as the file system reports it; nothing for an entry that is not a
    // regular file or is gone. A regular file that cannot be opened keeps the folder's length.
    std::optional<std::uint64_t> length;
    // The file as it was examined, for the actions to check that a path still names it: the
    // stamp of the open file, or of the entry when it could not be opened.
    platform::FileStamp stamp;
    // The detectors that see the entry, planned from its name and length; none without a
    // length.
    DetectorPlan plan;
    // Whether the content was read whole. It is read only when a detector will look at it.
    bool readable = false;
    // Whether reading it, or the stat that found it needs no reading, had to wait for the
    // storage (the system tells of a read on Linux; a stat is timed).
    bool waitedForStorage = false;
    // Taken from the digest store (StoreUse): the file was not opened.
    bool stored = false;
    // Why a file that a detector was to look at could not be opened or read: it was not
    // examined. Nothing for a file that was read, needed no reading, or is gone.
    std::optional<platform::ReadFailure> failure;
    // The first built-in virus pattern, in table order, that the content holds; searched only
    // when the plan says so.
    std::optional<std::size_t> virusRow;
    // The CRC-32 of the content when it is not empty and the plan asks for a checksum, or a
    // built-in pattern was found in it (the quarantine records the checksum of what it takes).
    std::optional<std::uint32_t> crc;
    // The whole-file digests the plan names (plan.digests), by platform::DigestKind; set when
    // the file was read.
    std::array<platform::DigestValue, platform::DigestKindCount> digests{};
    // When the content is an archive (by its first bytes): its members, each digested as a file
    // of its name and length would be. Shared, so a digest stays cheap to hand on.
    std::shared_ptr<const ArchiveDigest> archive;

    // Whether digesting it cost the processor more than reading it from memory: whole-file
    // digests were taken, or it was an archive whose members were unpacked; never for a digest
    // taken from the store, whose file was not read.
    bool costlyWork() const {
        return !stored && ((readable && !plan.digests.empty()) || archive != nullptr);
    }
};

// A member of an archive, at any level, digested as a file (its stamp stays empty: the actions
// act on the archive).
struct MemberDigest {
    std::vector<std::string> names; // its name at each level, the outermost archive's first
    FileDigest digest;
};

// Where the reading of an archive, or of one inside it, stopped before its end.
struct ArchiveStop {
    std::vector<std::string> names; // the members down to the archive that stopped; none: itself
    archives::ArchiveOutcome outcome;
};

// What an archive holds, within its limits (archives::ArchiveLimits).
struct ArchiveDigest {
    std::vector<MemberDigest> members; // the members some detector looks at, in archive order
    std::uint64_t examined = 0;        // regular members read, at every level
    // The first archive (at any level) that was not read to its end: the whole was not examined.
    std::optional<ArchiveStop> stop;
};

// Makes digests, one file at a time, into a buffer of its own. One thread uses it at a time.
class FileDigester {
public:
    // With `store`, a file whose version the scan's store holds a digest of is only looked at
    // (one stat), and what is read of the others is kept there.
    explicit FileDigester(const signatures::HashSignatures& hashes = signatures::noHashSignatures(),
                          StoreUse* store = nullptr);

    FileDigest digest(platform::OpenFolder& folder, platform::FolderListing::Entry entry);

    // The hash signatures the plans are made with, and the store (a helper's digester takes
    // the same).
    const signatures::HashSignatures& hashSignatures() const { return m_hashes; }
    StoreUse* storeUse() const { return m_store; }
    // How many whole-file digests this digester has taken.
    std::uint64_t digestsTaken() const { return m_digestsTaken; }

private:
    // A file that was empty when examined: there is nothing to read, as a file's content is
    // what its length covers.
    FileDigest emptyFile(std::string_view name, const platform::FileStamp& stamp) const;
    // The digest of the entry `name` by its stamp alone: an empty file, or a version the store
    // holds; nothing when it must be opened.
    std::optional<FileDigest> withoutReading(platform::OpenFolder& folder, const std::string& name);
    // Whether the files of `device` in `folder` have identities the store may trust.
    bool trusted(platform::OpenFolder& folder, std::uint64_t device);
    FileDigest digestOpened(platform::OpenFolder& folder, const std::string& name);
    // Reads a file too large to hold whole in pieces, taking only its digests.
    void digestInPieces(platform::InputFile& file, FileDigest& digest);
    // The detectors' part of content held whole: the first pattern, the CRC-32, the digests.
    void digestContent(std::span<const std::byte> content, FileDigest& digest);
    // Reads every member of an archive, and of the archives inside it, into `into`.
    void examineArchive(archives::ArchiveReader& reader, std::vector<std::string>& names,
                        ArchiveDigest& into);
    // What an archive opened for reading holds, or why it could not be started.
    std::shared_ptr<const ArchiveDigest> examined(archives::ArchiveReader::Opening opening);
    // Looks into content held whole, or into the open file, when it is an archive.
    void lookInside(std::span<const std::byte> content, FileDigest& digest);
    void lookInside(platform::InputFile& file, FileDigest& digest);

    const signatures::HashSignatures& m_hashes;
    StoreUse* m_store;
    // The trust of the device met last, in the scan StoreUse::scan() numbers.
    std::uint64_t m_trustScan = 0;
    std::uint64_t m_trustDevice = 0;
    bool m_trustsDevice = false;

    signatures::PatternSet m_virusPatterns;
    platform::ByteBuffer m_content; // reused by every file
    // One buffer for the members of each level of archives, reused from archive to archive.
    std::vector<platform::ByteBuffer> m_members;
    bool m_lastWasEmpty = false; // the file digested last was empty
    std::array<std::unique_ptr<platform::Hasher>, platform::DigestKindCount> m_hashers;
    std::uint64_t m_digestsTaken = 0;
};

} // namespace trelin::engine
