/*
 * Walks the members of an archive through libarchive and charges each header and each unpacked
 * byte to a budget shared with the archives nested inside. start() judges the first bytes, refuses
 * what cannot be read, then feeds libarchive either from the ArchiveSource or from a ParallelBzip2
 * decoder. After that next() moves to a member and readPiece() unpacks it; readContent() and
 * passOverRest() go through readPiece() too, so kept and skipped data meet the same limits. Once
 * m_outcome leaves Reading, next(), readPiece() and readContent() return at once without calling
 * libarchive.
 */
#include "archives/ArchiveReader.h"

#include "archives/ArchiveErrors.h"
#include "archives/ArchiveSource.h"
#include "archives/FirstLook.h"
#include "archives/ParallelBzip2.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace trelin::archives {
namespace {

constexpr std::size_t ScratchBytes = 64 * 1024;
// A bzip2 stream this large may hold several blocks (up to 900,000 bytes each before packing),
// worth decoding on several threads.
constexpr std::uint64_t ParallelBzip2FromBytes = 128 * 1024;
constexpr unsigned ParallelBzip2MostThreads = 7;
constexpr std::size_t Bzip2Filter = 1; // in streamFilters

using Support = int (*)(struct archive*);
// The order matters: streamFilterOf() returns an index into this array and Bzip2Filter is one, so
// moving an entry means changing both.
constexpr std::array<Support, 4> streamFilters{
    archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
    archive_read_support_filter_xz, archive_read_support_filter_zstd};
constexpr std::array<Support, 6> archiveFormats{
    archive_read_support_format_zip, archive_read_support_format_7zip,
    archive_read_support_format_rar, archive_read_support_format_rar5,
    archive_read_support_format_tar, archive_read_support_format_cab};

// Which of streamFilters a compressed stream's first bytes name.
std::size_t streamFilterOf(std::span<const std::byte> head) {
    const auto first = head.empty() ? 0 : std::to_integer<unsigned>(head[0]);
    switch (first) {
    case 0x1f:
        return 0;
    case 'B':
        return 1;
    case 0xfd:
        return 2;
    // The last filter also takes every unknown byte, and an empty head, so the answer only means
    // something after firstLook() has said Compressed.
    default:
        return 3;
    }
}

// The stream filters libarchive has built in. One it lacks it would run as an outside program
// (ARCHIVE_WARN), which a reader of hostile input never does, so it is never asked for.
const std::array<bool, streamFilters.size()>& builtInFilters() {
    // Probed once per process, each filter on a handle of its own, so that no probe affects
    // another or a real reader.
    static const auto found = [] {
        std::array<bool, streamFilters.size()> builtIn{};
        for (std::size_t i = 0; i < streamFilters.size(); ++i) {
            struct archive* probe = archive_read_new();
            builtIn[i] = probe != nullptr && streamFilters[i](probe) == ARCHIVE_OK;
            archive_read_free(probe);
        }
        return builtIn;
    }();
    return found;
}

// An empty piece returns 0, which libarchive takes as the end of the input. The buffer stays the
// source's and has to hold until the next read.
la_ssize_t readSource(struct archive* archive, void* data, const void** buffer) {
    auto& source = *static_cast<ArchiveSource*>(data);
    const auto piece = source.read();
    if (!piece) {
        // This text does not decide the outcome: stopWithError() asks the source's failed() first
        // and reports Unreadable.
        archive_set_error(archive, EIO, "the file could not be read");
        return ARCHIVE_FATAL;
    }
    *buffer = piece->data();
    return static_cast<la_ssize_t>(piece->size());
}

la_ssize_t readDecoded(struct archive* archive, void* data, const void** buffer) {
    auto& decoder = *static_cast<ParallelBzip2*>(data);
    const auto piece = decoder.read();
    if (!piece) {
        // libarchive's own words for a bzip2 stream it could not decode.
        archive_set_error(archive, EINVAL, "bzip decompression failed");
        // The message holds none of endForError()'s words, so the outcome becomes Damaged.
        return ARCHIVE_FATAL;
    }
    *buffer = piece->data();
    return static_cast<la_ssize_t>(piece->size());
}

// Moves at most to the end of the source and returns the distance really moved: a request for
// 1,000 bytes with 300 left gives 300. Skipped bytes are not handed out, so they do not count as
// packed bytes in the ratio.
la_int64_t skipSource(struct archive*, void* data, la_int64_t request) {
    auto& source = *static_cast<ArchiveSource*>(data);
    if (!source.canSeek() || request <= 0) {
        return 0; // libarchive reads on instead
    }
    const auto position = source.seek(0, SEEK_CUR).value_or(source.size());
    // seek() allows a position past the end, where the plain subtraction would wrap round to a
    // huge room.
    const auto room = position < source.size() ? source.size() - position : 0;
    const auto step =
        static_cast<la_int64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(request), room));
    source.seek(step, SEEK_CUR);
    return step;
}

la_int64_t seekSource(struct archive*, void* data, la_int64_t offset, int whence) {
    auto& source = *static_cast<ArchiveSource*>(data);
    const auto position = source.seek(offset, whence);
    return position ? static_cast<la_int64_t>(*position) : ARCHIVE_FATAL;
}

// The stored name as bytes: libarchive's form in the system's own encoding, which on Windows is
// not the UTF-8 the program speaks.
std::string_view storedName(struct archive_entry* entry) {
#ifdef _WIN32
    const char* name = archive_entry_pathname_utf8(entry);
    if (name == nullptr) {
        name = archive_entry_pathname(entry);
    }
#else
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) {
        name = archive_entry_pathname_utf8(entry);
    }
#endif
    // The view points into libarchive's entry, which the next header overwrites, so next() copies
    // it into a string.
    return name == nullptr ? std::string_view() : std::string_view(name);
}

} // namespace

ArchiveReader::ArchiveReader(std::unique_ptr<ArchiveSource> source, const ArchiveLimits& limits,
                             std::shared_ptr<ArchiveUsage> usage, unsigned depth)
    : m_source(std::move(source)), m_limits(limits), m_usage(std::move(usage)), m_depth(depth),
      m_archive(archive_read_new()) {
    if (m_archive == nullptr) {
        throw std::bad_alloc();
    }
}

ArchiveReader::~ArchiveReader() {
    // Freed here, before the members are destroyed, because libarchive's callback data points at
    // m_source or m_bzip2 until the handle is gone.
    archive_read_free(m_archive);
}

ArchiveReader::Opening ArchiveReader::open(platform::InputFile& file, const ArchiveLimits& limits) {
    return start(std::make_unique<ArchiveSource>(file), limits, std::make_shared<ArchiveUsage>(),
                 1);
}

ArchiveReader::Opening ArchiveReader::open(std::span<const std::byte> bytes,
                                           const ArchiveLimits& limits) {
    return start(std::make_unique<ArchiveSource>(bytes), limits, std::make_shared<ArchiveUsage>(),
                 1);
}

ArchiveReader::Opening ArchiveReader::openInner(std::span<const std::byte> bytes) {
    // Sharing m_usage is what makes the budget common: whatever the inner reader spends is gone
    // for this one too. A refusal is told in the returned Opening and leaves this reader's own
    // outcome alone.
    return start(std::make_unique<ArchiveSource>(bytes), m_limits, m_usage, m_depth + 1);
}

ArchiveReader::Opening ArchiveReader::start(std::unique_ptr<ArchiveSource> source,
                                            const ArchiveLimits& limits,
                                            std::shared_ptr<ArchiveUsage> usage, unsigned depth) {
    Opening opening;
    const auto head = source->head();
    if (!head) {
        opening.outcome.end = ArchiveEnd::Unreadable;
        return opening;
    }
    const ArchiveKind kind = firstLook(*head);
    if (kind == ArchiveKind::None) {
        opening.outcome.end = ArchiveEnd::NotAnArchive;
        return opening;
    }
    // Tested after the first look, so a plain file below the deepest level is still NotAnArchive;
    // only something that looks like an archive reports Nesting.
    if (depth > limits.depth) {
        opening.outcome.end = ArchiveEnd::LimitReached;
        opening.outcome.limit = ArchiveLimit::Nesting;
        return opening;
    }
    if (kind == ArchiveKind::Compressed && !builtInFilters()[streamFilterOf(*head)]) {
        opening.outcome.end = ArchiveEnd::Unsupported;
        opening.outcome.detail = "no decompressor for this stream";
        return opening;
    }
    if (kind == ArchiveKind::SevenZip && !source->canSeek()) {
        // 7-Zip keeps its index behind the data it describes.
        opening.outcome.end = ArchiveEnd::Unsupported;
        opening.outcome.detail = "7-Zip needs a file read at any offset";
        return opening;
    }

    // The constructor is private, which std::make_unique could not call.
    std::unique_ptr<ArchiveReader> reader(
        new ArchiveReader(std::move(source), limits, std::move(usage), depth));
    struct archive* archive = reader->m_archive;
    for (std::size_t i = 0; i < streamFilters.size(); ++i) {
        if (builtInFilters()[i]) {
            streamFilters[i](archive);
        }
    }
    for (const Support format : archiveFormats) {
        format(archive);
    }
    // A lone compressed stream is one member; raw would take any plain file for one too.
    if (kind == ArchiveKind::Compressed) {
        archive_read_support_format_raw(archive);
    }
    // The head is still valid although the source was moved, since only the owning pointer changed
    // hands. It must not be used after decodeBzip2InParallel(), which may replace the source. A
    // false from that call mostly means that libarchive decodes the stream itself; failed() picks
    // out the read error.
    if (kind == ArchiveKind::Compressed && streamFilterOf(*head) == Bzip2Filter &&
        !reader->decodeBzip2InParallel() && reader->m_source->failed()) {
        opening.outcome.end = ArchiveEnd::Unreadable;
        return opening;
    }
    if (reader->m_bzip2) {
        // libarchive reads the decoded output, bidding its filters and formats on it as it
        // would on its own bzip2 filter's output.
        archive_read_set_callback_data(archive, reader->m_bzip2.get());
        archive_read_set_read_callback(archive, readDecoded);
    } else {
        // Fetched only now: decodeBzip2InParallel() may have put a source over m_packed in place
        // of the first one even when it returned false.
        ArchiveSource* const data = reader->m_source.get();
        archive_read_set_callback_data(archive, data);
        archive_read_set_read_callback(archive, readSource);
        archive_read_set_skip_callback(archive, skipSource);
        // skipSource() can answer 0 for a source that cannot move, but a seek has no such harmless
        // answer, so the callback is set only where it works.
        if (data->canSeek()) {
            archive_read_set_seek_callback(archive, seekSource);
        }
    }
    if (archive_read_open1(archive) != ARCHIVE_OK) {
        reader->stopWithError();
        // Copied out because the reader, and its outcome with it, is destroyed on return.
        opening.outcome = reader->m_outcome;
        return opening;
    }
    opening.reader = std::move(reader);
    return opening;
}

std::uint64_t ArchiveReader::packedBytes() const {
    // With the parallel decoder the source hands out nothing, so its count would stay 0 and the
    // ratio check would stop almost any large stream.
    return m_bzip2 ? m_bzip2->packedRead() : m_source->handedOut();
}

// Sets m_bzip2 and returns true when the stream is worth splitting. On false m_bzip2 stays null
// and the source, perhaps now in memory, still stands at its start for libarchive.
bool ArchiveReader::decodeBzip2InParallel() {
    const std::uint64_t size = m_source->size();
    // With the default limits, streams from 128 KiB up to 64 MiB qualify. The upper bound also
    // caps m_packed, which holds a whole file.
    if (!m_source->canSeek() || size < ParallelBzip2FromBytes || size > m_limits.memberBytes) {
        return false;
    }
    std::span<const std::byte> packed;
    if (const auto memory = m_source->memory()) {
        packed = *memory;
    } else {
        // readWhole() does not move the position, so after a failure libarchive can still begin at
        // the first byte.
        if (!m_source->readWhole(m_packed)) {
            m_packed = {};
            return false;
        }
        // Read once: whatever reads it from here on reads it from memory.
        m_source = std::make_unique<ArchiveSource>(std::span<const std::byte>(m_packed));
        // The source and the decoder both look into m_packed's storage, so it must not be resized
        // from here on. It is declared before m_bzip2 and therefore outlives it.
        packed = m_packed;
    }
    auto layout = bzip2Layout(packed);
    if (!layout || layout->blocks.size() < 2) {
        return false;
    }
    // hardware_concurrency() may be 0, which becomes 1 thread. With 7 threads and the default 64
    // MiB, the division below gives 67,108,864 / 14 = 4,793,490 bytes a block.
    const unsigned threads =
        std::clamp(std::thread::hardware_concurrency(), 1u, ParallelBzip2MostThreads);
    // Blocks decoded ahead share the room of a member read whole.
    const std::size_t blockBytes = static_cast<std::size_t>(
        std::max<std::uint64_t>(m_limits.memberBytes / (2 * threads), ScratchBytes));
    try {
        m_bzip2 = std::make_unique<ParallelBzip2>(packed, std::move(*layout), threads, blockBytes);
    } catch (const std::system_error&) {
        return false; // no threads to be had: libarchive decodes it on this one
    }
    return true;
}

// Leaves detail alone, so callers set it before or without this call. m_member is the last name
// next() took from a header, empty until the first.
void ArchiveReader::stop(ArchiveEnd end, ArchiveLimit limit) {
    m_outcome.end = end;
    m_outcome.limit = limit;
    m_outcome.member = m_member;
}

void ArchiveReader::stopWithError() {
    // The storage is asked first: after a failed read libarchive's words may speak of a broken
    // archive, which would be reported as Damaged.
    if (m_source->failed()) {
        stop(ArchiveEnd::Unreadable);
        return;
    }
    const char* message = archive_error_string(m_archive);
    m_outcome.detail = message == nullptr ? "" : message;
    stop(endForError(m_outcome.detail));
}

// Reads the rest of the member instead of letting libarchive skip it, so that the unpacking is
// charged to the budget. A false means that readPiece() has already set the outcome. The total
// limit also bounds the loop.
bool ArchiveReader::passOverRest() {
    if (!m_scratch) {
        m_scratch = std::make_unique<std::byte[]>(ScratchBytes);
    }
    for (;;) {
        const auto got = readPiece({m_scratch.get(), ScratchBytes});
        if (!got) {
            return false;
        }
        if (*got == 0) {
            return true;
        }
    }
}

std::optional<ArchiveMember> ArchiveReader::next() {
    if (m_outcome.end != ArchiveEnd::Reading) {
        return std::nullopt;
    }
    // A member already read to its end, by readPiece() or readContent(), needs no passing over.
    if (m_inMember && !m_memberEnded && !passOverRest()) {
        return std::nullopt;
    }
    m_inMember = false;
    struct archive_entry* entry = nullptr;
    const int result = archive_read_next_header(m_archive, &entry);
    if (result == ARCHIVE_EOF) {
        stop(ArchiveEnd::Complete);
        return std::nullopt;
    }
    // ARCHIVE_WARN still delivers a usable header; any other result ends the reading.
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
        stopWithError();
        return std::nullopt;
    }
    // The count includes libarchive's pass-through stage for the input, so 1 means that no
    // decompressor took the stream. With m_bzip2 the bytes arrive already decoded and 1 is normal.
    if (archive_format(m_archive) == ARCHIVE_FORMAT_RAW && archive_filter_count(m_archive) <= 1 &&
        !m_bzip2) {
        // A compressed stream its decompressor refused: its packed bytes are no member.
        m_outcome.detail = "the compressed stream's header is not valid";
        stop(ArchiveEnd::Damaged);
        return std::nullopt;
    }

    ArchiveMember member;
    const std::string_view name = storedName(entry);
    member.nameShortened = name.size() > m_limits.nameBytes;
    // The cut is by bytes and may fall inside a UTF-8 character. A name of exactly nameBytes is
    // kept whole and not marked.
    member.name = name.substr(0, m_limits.nameBytes);
    // Stored before the checks below, because stop() copies it to name the member that was
    // refused.
    m_member = member.name;
    if (++m_usage->members > m_limits.members) {
        stop(ArchiveEnd::LimitReached, ArchiveLimit::Members);
        return std::nullopt;
    }
    // One encrypted member ends the whole reading; the members after it are not tried.
    if (archive_entry_is_encrypted(entry)) {
        m_outcome.detail = "the member is encrypted";
        stop(ArchiveEnd::Encrypted);
        return std::nullopt;
    }
    // A negative size would turn into a huge number in the cast; it counts as not told, like a
    // missing one.
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0) {
        member.size = static_cast<std::uint64_t>(archive_entry_size(entry));
    }
    member.regularFile = archive_entry_filetype(entry) == AE_IFREG;
    m_memberSize = member.size;
    m_inMember = true;
    m_memberEnded = false;
    return member;
}

// All content passes through here, which is where the byte and ratio limits are enforced. An empty
// `into` also returns 0, so a caller that reads until 0 must offer room.
std::optional<std::size_t> ArchiveReader::readPiece(std::span<std::byte> into) {
    if (m_outcome.end != ArchiveEnd::Reading) {
        return std::nullopt;
    }
    if (!m_inMember || m_memberEnded || into.empty()) {
        return 0;
    }
    // One byte past the budget, to tell a member that ends exactly there from one that goes on.
    const std::uint64_t left = m_limits.totalBytes - std::min(m_usage->bytes, m_limits.totalBytes);
    // With 10 bytes left and a 64 KiB buffer it asks for 11: getting 10 is within the budget,
    // getting 11 stops the reading. If an inner archive has overspent the shared budget, left is 0
    // and one byte is asked for.
    const std::size_t wanted =
        left >= into.size() ? into.size() : static_cast<std::size_t>(left + 1);
    const la_ssize_t got = archive_read_data(m_archive, into.data(), wanted);
    // Stricter than for headers: ARCHIVE_WARN is negative too and ends the reading here.
    if (got < 0) {
        stopWithError();
        return std::nullopt;
    }
    if (got == 0) {
        m_memberEnded = true;
        return 0;
    }
    const auto count = static_cast<std::uint64_t>(got);
    // Two counts: the shared one for the total limit, and this archive's own to set against its
    // own packed bytes.
    m_usage->bytes += count;
    m_unpacked += count;
    if (m_usage->bytes > m_limits.totalBytes) {
        stop(ArchiveEnd::LimitReached, ArchiveLimit::TotalBytes);
        return std::nullopt;
    }
    // Dividing avoids the overflow that multiplying the packed bytes could bring. At ratio 100,
    // 5,242,880 unpacked bytes give 52,428, so the reading stops if fewer packed bytes than that
    // were read. A ratio of 0 turns the check off.
    if (m_limits.ratio != 0 && m_unpacked > m_limits.ratioFreeBytes &&
        m_unpacked / m_limits.ratio > packedBytes()) {
        stop(ArchiveEnd::LimitReached, ArchiveLimit::Ratio);
        return std::nullopt;
    }
    return static_cast<std::size_t>(count);
}

// Fills `into` directly while there is room, and reads through m_scratch once it is full, growing
// only if more content really comes.
MemberContent ArchiveReader::readContent(platform::ByteBuffer& into) {
    if (m_outcome.end != ArchiveEnd::Reading) {
        return MemberContent::Stopped;
    }
    const std::uint64_t most = m_limits.memberBytes;
    // Nothing has been read yet and the outcome stays Reading, so the caller may still take the
    // member in pieces or call next().
    if (m_memberSize && *m_memberSize > most) {
        return MemberContent::TooLarge;
    }
    // The size a header tells is only where to begin: the content read decides, and the room
    // grows (never past the limit) when it goes on.
    auto room = static_cast<std::size_t>(
        m_memberSize ? *m_memberSize : std::min<std::uint64_t>(ScratchBytes, most));
    std::span<std::byte> space = into.makeRoom(room);
    m_largestRoom = std::max(m_largestRoom, room);
    if (!m_scratch) {
        m_scratch = std::make_unique<std::byte[]>(ScratchBytes);
    }
    std::size_t filled = 0;
    for (;;) {
        if (filled < room) {
            const auto got = readPiece(space.subspan(filled, room - filled));
            if (!got) {
                return MemberContent::Stopped;
            }
            if (*got == 0) {
                break;
            }
            filled += *got;
            continue;
        }
        // The room is full, but only another read shows whether the member ends here. When the
        // header told the true size this gets 0 and no buffer grows.
        const auto got = readPiece({m_scratch.get(), ScratchBytes});
        if (!got) {
            return MemberContent::Stopped;
        }
        if (*got == 0) {
            break;
        }
        if (filled + *got > most) {
            // The bytes read so far are used up: a later readPiece() goes on behind them, not from
            // the member's start.
            into.setSize(0);
            return MemberContent::TooLarge;
        }
        // If a header told 1,000 bytes and 65,536 more arrive, the room becomes the largest of
        // 66,536, 2,000 and 65,536. The cap at `most` cannot make it too small, as the check above
        // has passed.
        const auto grown = static_cast<std::size_t>(
            std::min<std::uint64_t>(most, std::max({filled + *got, 2 * room, ScratchBytes})));
        const std::span<std::byte> larger = m_spare.makeRoom(grown);
        m_largestRoom = std::max(m_largestRoom, grown);
        // With nothing filled the old space may have a null pointer, which memcpy must not be
        // given even for 0 bytes.
        if (filled != 0) {
            std::memcpy(larger.data(), space.data(), filled);
        }
        std::memcpy(larger.data() + filled, m_scratch.get(), *got);
        filled += *got;
        // `into` takes over the larger buffer and m_spare keeps the old one for the next growth.
        // This counts on the swap leaving the storage in place, since `space` goes on pointing at
        // it.
        std::swap(into, m_spare);
        space = larger;
        room = grown;
    }
    into.setSize(filled);
    return MemberContent::Whole;
}

} // namespace trelin::archives
