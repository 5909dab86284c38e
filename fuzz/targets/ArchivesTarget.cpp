#include "FuzzTargets.h"
#include "archives/ArchiveReader.h"
#include "archives/Bzip2Decoding.h"
#include "archives/Bzip2Layout.h"
#include "archives/Bzlib.h"
#include "archives/FirstLook.h"
#include "archives/ParallelBzip2.h"

#include <string>
#include <vector>

namespace trelin::fuzz {
namespace {

using archives::ArchiveEnd;
using archives::ArchiveReader;

// Small limits, so that every one of them is reached by some input.
archives::ArchiveLimits smallLimits() {
    archives::ArchiveLimits limits;
    limits.members = 64;
    limits.totalBytes = 4 << 20;
    limits.memberBytes = 1 << 20;
    limits.ratioFreeBytes = 64 << 10;
    limits.nameBytes = 256;
    return limits;
}

void check(bool holds, const char* what) {
    if (!holds) {
        throw FuzzFailure(what);
    }
}

// What one reading gave, to compare with a second reading of the same bytes.
struct Reading {
    std::vector<std::string> events;
    std::uint64_t members = 0;
};

void readAll(ArchiveReader& reader, const archives::ArchiveLimits& limits, Reading& reading) {
    check(reader.depth() <= limits.depth, "an archive opened past the depth limit");
    platform::ByteBuffer buffer;
    while (const auto member = reader.next()) {
        ++reading.members;
        check(member->name.size() <= limits.nameBytes, "a name longer than the limit");
        const auto content = reader.readContent(buffer);
        reading.events.push_back(member->name + " " + std::to_string(static_cast<int>(content)) +
                                 " " + std::to_string(buffer.bytes().size()));
        check(reader.largestRoom() <= limits.memberBytes, "a buffer past the member limit");
        if (content != archives::MemberContent::Whole) {
            continue;
        }
        check(buffer.bytes().size() <= limits.memberBytes, "a member past the member limit");
        const std::vector<std::byte> inner(buffer.bytes().begin(), buffer.bytes().end());
        auto opening = reader.openInner(inner);
        check(!opening.reader || opening.outcome.end == ArchiveEnd::Reading,
              "an inner reader that is not reading");
        check((opening.outcome.end == ArchiveEnd::NotAnArchive) ==
                  (archives::firstLook(inner) == archives::ArchiveKind::None),
              "an inner archive told by something else than its content");
        reading.events.push_back("inner " + std::to_string(static_cast<int>(opening.outcome.end)));
        if (opening.reader) {
            readAll(*opening.reader, limits, reading);
        }
    }
    const auto& outcome = reader.outcome();
    check(outcome.end != ArchiveEnd::Reading && outcome.end != ArchiveEnd::NotAnArchive,
          "a reading that ended without its outcome");
    check(reader.usage().members <= limits.members + 1, "more members than the limit");
    check(reader.usage().bytes <= limits.totalBytes + 1, "more bytes than the limit");
    reading.events.push_back("end " + std::to_string(static_cast<int>(outcome.end)) + " " +
                             std::to_string(static_cast<int>(outcome.limit)));
}

Reading read(std::span<const std::byte> bytes, const archives::ArchiveLimits& limits) {
    Reading reading;
    auto opening = ArchiveReader::open(bytes, limits);
    check((opening.outcome.end == ArchiveEnd::NotAnArchive) ==
              (archives::firstLook(bytes) == archives::ArchiveKind::None),
          "an archive told by something else than its content");
    check(!opening.reader || opening.outcome.end == ArchiveEnd::Reading,
          "a reader that is not reading");
    check(opening.reader || opening.outcome.end != ArchiveEnd::Reading, "no reader, yet reading");
    if (opening.reader) {
        readAll(*opening.reader, limits, reading);
    } else {
        reading.events.push_back("opening " +
                                 std::to_string(static_cast<int>(opening.outcome.end)));
    }
    check(reading.members <= limits.members, "more members yielded than the limit");
    return reading;
}

struct Decoded {
    std::vector<std::byte> bytes;
    bool complete = false;
};

template <typename Next> Decoded decodedBy(Next next) {
    Decoded decoded;
    while (const auto piece = next()) {
        if (piece->empty()) {
            decoded.complete = true;
            break;
        }
        decoded.bytes.insert(decoded.bytes.end(), piece->begin(), piece->end());
    }
    return decoded;
}

// bzip2 streams decoded a block a thread give what libbz2 gives on one thread.
void checkBzip2(std::span<const std::byte> packed) {
    auto layout = archives::bzip2Layout(packed);
    if (!layout) {
        return;
    }
    archives::Bzip2Serial serial(packed);
    const Decoded one = decodedBy([&] { return serial.next(); });
    // Little room a block, so that blocks of runs are decoded again on one thread too.
    archives::ParallelBzip2 parallel(packed, std::move(*layout), 3, 64 << 10);
    const Decoded many = decodedBy([&] { return parallel.read(); });
    check(many.complete == one.complete, "bzip2 decoded a block a thread ends otherwise");
    check(many.bytes == one.bytes, "bzip2 decoded a block a thread gives other bytes");
}

// Streams of the input's own bytes, cut into streams where its first byte says, one byte of
// them changed where its second says: what libbz2 makes of such streams decides.
std::vector<std::byte> bzip2StreamsOf(std::span<const std::byte> input) {
    std::vector<std::byte> packed;
    if (input.size() < 2) {
        return packed;
    }
    const auto cuts = std::to_integer<unsigned>(input[0]) % 4 + 1;
    const auto damage = std::to_integer<unsigned>(input[1]);
    const auto content = input.subspan(2);
    for (unsigned i = 0; i < cuts; ++i) {
        // From the i-th to the (i+1)-th of `cuts` equal parts: the last ends at the end.
        const std::size_t begin = content.size() * i / cuts;
        const std::size_t end = content.size() * (i + 1) / cuts;
        const auto part = content.subspan(begin, end - begin);
        std::vector<std::byte> stream(part.size() + part.size() / 100 + 600);
        auto size = static_cast<unsigned int>(stream.size());
        if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(stream.data()), &size,
                                     const_cast<char*>(reinterpret_cast<const char*>(part.data())),
                                     static_cast<unsigned int>(part.size()), 1, 0, 0) != BZ_OK) {
            return {};
        }
        packed.insert(packed.end(), stream.begin(), stream.begin() + size);
    }
    if (damage < 128 && !packed.empty()) {
        packed[packed.size() * damage / 128] ^= std::byte{0x04};
    }
    return packed;
}

} // namespace

void archivesTarget(Input input) {
    const auto bytes = std::as_bytes(input);
    const auto limits = smallLimits();
    const Reading first = read(bytes, limits);
    // The same bytes read again give the same members and the same end: nothing of a reading
    // depends on memory left over or on anything but the input.
    check(read(bytes, limits).events == first.events, "two readings of the same bytes differ");
    checkBzip2(bytes);
    checkBzip2(bzip2StreamsOf(bytes));
}

} // namespace trelin::fuzz
