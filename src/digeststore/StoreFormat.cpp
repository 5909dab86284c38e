/*
 * Turns a store into one string of bytes and back. Both directions walk the records with the same
 * three running values (device, inode, change time), starting at zero, since each record is coded
 * against the one before; what one side writes and the other reads must change together. The
 * encoder leaves gaps in the header and fills them once the body is known. The decoder checks the
 * header before it makes room for records, and one bad record refuses them all.
 */
#include "digeststore/StoreFormat.h"

#include "digeststore/ByteCoding.h"
#include "signatures/Crc32.h"

#include <algorithm>
#include <array>

namespace trelin::digeststore {
namespace {

constexpr std::array<char, 8> Magic = {'T', 'R', 'L', 'N', 'D', 'G', 'S', 'T'};
// Shares a byte with the field:: bits, which take up bits 0 to 6 (field::Stored is 127).
constexpr std::uint8_t AnotherDevice = 0x80;
// The fewest bytes a record takes: its field bits and five one-byte numbers.
constexpr std::size_t SmallestRecord = 6;
constexpr std::size_t ChecksumAt = 12;
constexpr std::size_t CheckedFrom = 16;

// Differences taken modulo 2^64: any two times give one, and adding it back gives the time.
std::int64_t distance(std::int64_t from, std::int64_t to) {
    // Unsigned because signed overflow is undefined: from INT64_MAX to INT64_MIN this gives 1, and
    // moved() by 1 leads back to INT64_MIN.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(to) -
                                     static_cast<std::uint64_t>(from));
}
std::int64_t moved(std::int64_t from, std::int64_t by) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(from) +
                                     static_cast<std::uint64_t>(by));
}

// Writes the values alone; the caller writes their bits first. The row's condition has to match
// the one in fieldsOf(), or a number would stand in the body with no bit to announce it.
void writeContents(ByteWriter& out, const StoredContents& contents) {
    if (contents.crc) {
        out.word32(*contents.crc);
    }
    if (contents.patternsSearched && contents.virusRow) {
        out.number(*contents.virusRow);
    }
    for (const auto kind : platform::AllDigestKinds) {
        if (const auto& value = contents.digests[static_cast<std::size_t>(kind)]) {
            out.bytes(value->bytes.data(), platform::digestLength(kind));
        }
    }
}

std::uint8_t fieldsOf(const StoredContents& contents) {
    std::uint8_t fields = 0;
    if (contents.crc) {
        fields |= field::Crc;
    }
    // A row counts only with a pattern search: searched without a row gives 2, with one 6, and a
    // row without a search is left out.
    if (contents.patternsSearched) {
        fields |= field::PatternsSearched;
        if (contents.virusRow) {
            fields |= field::VirusRow;
        }
    }
    for (std::size_t kind = 0; kind < platform::DigestKindCount; ++kind) {
        if (contents.digests[kind]) {
            fields |= field::digest(kind);
        }
    }
    return fields;
}

void writeNames(ByteWriter& out, const std::vector<std::string>& names) {
    out.number(names.size());
    for (const auto& name : names) {
        out.text(name);
    }
}

void writeArchive(ByteWriter& out, const StoredArchive& archive) {
    out.word64(archive.plans);
    out.number(archive.examined);
    out.number(archive.members.size());
    for (const auto& member : archive.members) {
        writeNames(out, member.names);
        out.number(member.length);
        out.byte(fieldsOf(member.contents));
        writeContents(out, member.contents);
    }
    out.byte(archive.stop ? 1 : 0);
    if (archive.stop) {
        writeNames(out, archive.stop->names);
        out.byte(static_cast<std::uint8_t>(archive.stop->end));
        out.byte(static_cast<std::uint8_t>(archive.stop->limit));
        out.text(archive.stop->detail);
        out.text(archive.stop->member);
    }
}

// Whether `fields` may stand for contents: only their bits, and a row only where the patterns
// were searched.
bool validContentFields(std::uint8_t fields) {
    // A row alone (4) is refused, a row with its search (6) passes. The Archive bit (64) is
    // refused too, so an archive's member holds no archive; decodeStore() masks that bit off
    // before asking.
    return (fields & ~field::Contents) == 0 &&
           ((fields & field::VirusRow) == 0 || (fields & field::PatternsSearched) != 0);
}

StoredContents readContents(ByteReader& in, std::uint8_t fields) {
    StoredContents contents;
    if ((fields & field::Crc) != 0) {
        contents.crc = in.word32();
    }
    contents.patternsSearched = (fields & field::PatternsSearched) != 0;
    if ((fields & field::VirusRow) != 0) {
        const std::uint64_t row = in.number();
        // A row above 32 bits fails the reader instead of being cut down to another, valid-looking
        // row; what fail() returns is dropped with the whole file.
        contents.virusRow = row <= UINT32_MAX ? static_cast<std::uint32_t>(row)
                                              : static_cast<std::uint32_t>(in.fail());
    }
    for (const auto kind : platform::AllDigestKinds) {
        auto& value = contents.digests[static_cast<std::size_t>(kind)];
        if ((fields & field::digest(static_cast<std::size_t>(kind))) != 0) {
            value.emplace();
            in.bytes(value->bytes.data(), platform::digestLength(kind));
        }
    }
    return contents;
}

std::vector<std::string> readNames(ByteReader& in) {
    std::vector<std::string> names(in.count());
    for (auto& name : names) {
        name = in.text();
    }
    return names;
}

StoredArchive readArchive(ByteReader& in) {
    StoredArchive archive;
    archive.plans = in.word64();
    archive.examined = in.number();
    archive.members.resize(in.count());
    for (auto& member : archive.members) {
        member.names = readNames(in);
        member.length = in.number();
        const std::uint8_t fields = in.byte();
        if (!validContentFields(fields)) {
            // Marking the reader is what refuses the file: the empty archive returned tells
            // nothing, and decodeStore() tests failed() before it keeps the record.
            in.fail();
            return {};
        }
        member.contents = readContents(in, fields);
    }
    const std::uint8_t stopped = in.byte();
    if (stopped > 1) {
        in.fail();
    } else if (stopped == 1) {
        StoredStop stop;
        stop.names = readNames(in);
        const std::uint8_t end = in.byte();
        const std::uint8_t limit = in.byte();
        // Checked before the casts, with these two enumerators as the highest values accepted. One
        // added beyond them must be let in here, or the encoder writes files that this refuses.
        if (end > static_cast<std::uint8_t>(archives::ArchiveEnd::Unreadable) ||
            limit > static_cast<std::uint8_t>(archives::ArchiveLimit::MemberBytes)) {
            in.fail();
            return {};
        }
        stop.end = static_cast<archives::ArchiveEnd>(end);
        stop.limit = static_cast<archives::ArchiveLimit>(limit);
        stop.detail = in.text();
        stop.member = in.text();
        archive.stop = std::move(stop);
    }
    return archive;
}

void putWord32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

std::string encodeStore(DigestStore& store) {
    // records() first merges the additions into the sorted table, hence the store is not const;
    // the inode steps below rely on that order.
    const auto& records = store.records();
    Day newest = 0;
    // With the newest day at 20000, a record last seen on 19997 writes 3. Taking the maximum over
    // all records keeps that subtraction from going below zero; an empty store writes 0 as its
    // newest day.
    for (const auto& record : records) {
        newest = std::max(newest, record.lastSeen);
    }
    ByteWriter out;
    out.bytes(Magic.data(), Magic.size());
    out.word32(StoreFormatVersion);
    out.word32(0); // the checksum, once the rest is written
    out.word32(store.tablesVersion());
    out.word32(newest);
    out.word64(records.size());
    out.word64(0); // the body's length, likewise
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changed = 0;
    for (const auto& record : records) {
        const auto& stamp = record.stamp;
        const bool anotherDevice = stamp.device != device;
        out.byte(static_cast<std::uint8_t>(record.fields | (anotherDevice ? AnotherDevice : 0)));
        if (anotherDevice) {
            out.number(stamp.device);
            out.number(stamp.inode);
        } else {
            // Inodes 100, 101 and 105 on one device write 0 and 3 after the first. The order is
            // strict, so nothing wraps; a repeated inode would give UINT64_MAX, which the decoder
            // refuses.
            out.number(stamp.inode - inode - 1);
        }
        device = stamp.device;
        inode = stamp.inode;
        out.number(stamp.length);
        out.signedNumber(distance(changed, stamp.changedNs));
        changed = stamp.changedNs;
        out.signedNumber(distance(stamp.changedNs, stamp.modifiedNs));
        out.number(newest - record.lastSeen);
        writeContents(out, digestOf(record).contents);
        if ((record.fields & field::Archive) != 0) {
            writeArchive(out, *record.extras->archive);
        }
    }
    std::string& bytes = out.content();
    const std::uint64_t body = bytes.size() - StoreHeaderBytes;
    putWord32(bytes, 32, static_cast<std::uint32_t>(body));
    putWord32(bytes, 36, static_cast<std::uint32_t>(body >> 32));
    // Has to come last, since the checksum also covers the body length just filled in.
    const auto checked = std::as_bytes(std::span(bytes)).subspan(CheckedFrom);
    putWord32(bytes, ChecksumAt, signatures::crc32(checked));
    return std::move(bytes);
}

StoreReading decodeStore(std::span<const std::byte> bytes) {
    if (bytes.size() < StoreHeaderBytes) {
        return {std::nullopt, StoreDamage::Short};
    }
    if (std::memcmp(bytes.data(), Magic.data(), Magic.size()) != 0) {
        return {std::nullopt, StoreDamage::Magic};
    }
    ByteReader header(bytes.subspan(Magic.size(), StoreHeaderBytes - Magic.size()));
    if (header.word32() != StoreFormatVersion) {
        return {std::nullopt, StoreDamage::Version};
    }
    if (header.word32() != signatures::crc32(bytes.subspan(CheckedFrom))) {
        return {std::nullopt, StoreDamage::Checksum};
    }
    const std::uint32_t tablesVersion = header.word32();
    const Day newest = header.word32();
    const std::uint64_t count = header.word64();
    const std::uint64_t bodyLength = header.word64();
    // Bounds the count before reserve() uses it: a body of 60 bytes can hold at most 10 records.
    // An empty store, with both numbers zero, passes.
    if (bodyLength != bytes.size() - StoreHeaderBytes || count > bodyLength / SmallestRecord) {
        return {std::nullopt, StoreDamage::Counts};
    }
    ByteReader in(bytes.subspan(StoreHeaderBytes));
    std::vector<Record> records;
    records.reserve(static_cast<std::size_t>(count));
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changed = 0;
    // Each break leaves fewer records than the header counted, which is how the check after the
    // loop refuses the file even where the reader itself did not fail.
    for (std::uint64_t i = 0; i < count && !in.failed(); ++i) {
        Record record;
        const std::uint8_t bits = in.byte();
        record.fields = static_cast<std::uint8_t>(bits & ~AnotherDevice);
        if (!validContentFields(record.fields & field::Contents) ||
            (record.fields & ~field::Stored) != 0) {
            break;
        }
        auto& stamp = record.stamp;
        if ((bits & AnotherDevice) != 0) {
            stamp.device = in.number();
            stamp.inode = in.number();
            if (stamp.device <= device && i > 0) {
                break; // devices in order, each once
            }
        } else {
            const std::uint64_t step = in.number();
            // Keeps the sum below from wrapping: after inode UINT64_MAX - 5, a step of 4 reaches
            // UINT64_MAX and passes, while 5 would come round to 0.
            if (step >= UINT64_MAX - inode) {
                break;
            }
            stamp.device = device;
            stamp.inode = inode + step + 1;
        }
        // Steps count from inode 0, so the first real inode is 1. A first record naming device 0
        // outright is refused as well: the encoder starts from device 0 and writes such a record
        // without the bit.
        if (stamp.inode == 0 || (i == 0 && (bits & AnotherDevice) != 0 && stamp.device == 0)) {
            break;
        }
        device = stamp.device;
        inode = stamp.inode;
        stamp.length = in.number();
        stamp.changedNs = moved(changed, in.signedNumber());
        changed = stamp.changedNs;
        stamp.modifiedNs = moved(stamp.changedNs, in.signedNumber());
        const std::uint64_t before = in.number();
        // A larger distance would wrap below day 0.
        if (before > newest) {
            break;
        }
        record.lastSeen = static_cast<Day>(newest - before);
        // A plain record is filled in place: most are, and a million are read at each load.
        if ((record.fields & field::Crc) != 0) {
            record.crc = in.word32();
        }
        if ((record.fields & field::VirusRow) != 0) {
            const std::uint64_t row = in.number();
            record.virusRow = row <= UINT32_MAX ? static_cast<std::uint32_t>(row)
                                                : static_cast<std::uint32_t>(in.fail());
        }
        // The three digest bits (56) or the archive bit (64), the same cases in which recordOf()
        // makes extras; other records keep a null pointer.
        if ((record.fields & (field::Archive | 7 * field::FirstDigest)) != 0) {
            RecordExtras extras;
            for (const auto kind : platform::AllDigestKinds) {
                if ((record.fields & field::digest(static_cast<std::size_t>(kind))) != 0) {
                    in.bytes(extras.digests[static_cast<std::size_t>(kind)].bytes.data(),
                             platform::digestLength(kind));
                }
            }
            if ((record.fields & field::Archive) != 0) {
                extras.archive = readArchive(in);
            }
            record.extras = std::make_shared<const RecordExtras>(std::move(extras));
        }
        // Catches a failure in any of the reads above before the record is kept.
        if (in.failed()) {
            break;
        }
        records.push_back(std::move(record));
    }
    if (in.failed() || records.size() != count || !in.atEnd()) {
        return {std::nullopt, StoreDamage::Records};
    }
    // The checks above leave the records in strict order, as this constructor requires, and their
    // touched flags false, since nothing has been met yet.
    return {DigestStore(tablesVersion, std::move(records)), StoreDamage::None};
}

} // namespace trelin::digeststore
