#pragma once

#include "archives/ArchiveLimits.h"
#include "archives/ArchiveOutcome.h"
#include "platform/ByteBuffer.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct archive;

namespace trelin::archives {

class ArchiveSource;
class ParallelBzip2;

// One member's header. Its name is the bytes the archive stores, only ever text for a report:
// nothing is made of it on disk.
struct ArchiveMember {
    std::string name;
    bool nameShortened = false;        // cut to ArchiveLimits::nameBytes
    std::optional<std::uint64_t> size; // as the header says; nothing when it does not tell
    bool regularFile = false;          // not a folder, link or device
};

enum class MemberContent : std::uint8_t {
    Whole,    // the buffer holds the member's every byte
    TooLarge, // more than ArchiveLimits::memberBytes: what the buffer holds is no content
    Stopped,  // the archive stopped (outcome() says why)
};

// The budget an archive and every archive opened inside it spend together.
struct ArchiveUsage {
    std::uint64_t members = 0;
    std::uint64_t bytes = 0;
};

// Reads the members of an archive one by one, within ArchiveLimits, through libarchive, from an
// open file or from bytes in memory; nothing is written anywhere. The reading ends Complete or
// stops with its reason, which outcome() keeps; a reader never throws for what an archive holds.
class ArchiveReader {
public:
    // A reader when the content is an archive that could be started (outcome Reading);
    // otherwise no reader, and the outcome says NotAnArchive or why it could not be read.
    struct Opening {
        std::unique_ptr<ArchiveReader> reader;
        ArchiveOutcome outcome;
    };

    // The file must outlive the reader; it is read from where the reader chooses (through
    // readAt where the file has it), so where a plain read of it continues afterwards is
    // unspecified. A plain file costs one read of its first bytes.
    static Opening open(platform::InputFile& file, const ArchiveLimits& limits = {});
    // The bytes must outlive the reader.
    static Opening open(std::span<const std::byte> bytes, const ArchiveLimits& limits = {});

    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;
    ~ArchiveReader();

    // The next member's header, after passing over what is left of the one before (counted
    // like content read); nothing at the end or once stopped, and outcome() says which.
    std::optional<ArchiveMember> next();
    // The current member's content, whole, into `into` (reused from member to member: the
    // reader never asks it for more room than ArchiveLimits::memberBytes).
    MemberContent readContent(platform::ByteBuffer& into);
    // The next piece of the current member's content into `into`: 0 at its end, nothing once
    // the archive stopped.
    std::optional<std::size_t> readPiece(std::span<std::byte> into);

    // A member's content opened as an archive one level down, spending this reader's budget;
    // LimitReached (Nesting) when that level is past ArchiveLimits::depth. The bytes must
    // outlive the reader returned, which may be used while this one stays where it is.
    Opening openInner(std::span<const std::byte> bytes);

    const ArchiveOutcome& outcome() const { return m_outcome; }
    // 1 for an archive opened with open(), one more for each openInner down.
    unsigned depth() const { return m_depth; }
    // The largest room readContent asked a buffer for.
    std::size_t largestRoom() const { return m_largestRoom; }
    // The packed bytes read from this archive's source.
    std::uint64_t packedBytes() const;
    const ArchiveUsage& usage() const { return *m_usage; }

private:
    ArchiveReader(std::unique_ptr<ArchiveSource> source, const ArchiveLimits& limits,
                  std::shared_ptr<ArchiveUsage> usage, unsigned depth);
    static Opening start(std::unique_ptr<ArchiveSource> source, const ArchiveLimits& limits,
                         std::shared_ptr<ArchiveUsage> usage, unsigned depth);
    void stop(ArchiveEnd end, ArchiveLimit limit = ArchiveLimit::None);
    void stopWithError();
    bool passOverRest();
    bool decodeBzip2InParallel();

    std::unique_ptr<ArchiveSource> m_source;
    // A bzip2 stream of several blocks is decoded here, on several threads, and libarchive reads
    // its output: its packed bytes, held whole when the source is a file.
    std::vector<std::byte> m_packed;
    std::unique_ptr<ParallelBzip2> m_bzip2;
    ArchiveLimits m_limits;
    std::shared_ptr<ArchiveUsage> m_usage;
    unsigned m_depth;
    struct archive* m_archive = nullptr;
    ArchiveOutcome m_outcome;
    std::string m_member;
    bool m_inMember = false;
    bool m_memberEnded = false;
    std::optional<std::uint64_t> m_memberSize;
    std::uint64_t m_unpacked = 0;
    std::size_t m_largestRoom = 0;
    platform::ByteBuffer m_spare;
    std::unique_ptr<std::byte[]> m_scratch;
};

} // namespace trelin::archives
