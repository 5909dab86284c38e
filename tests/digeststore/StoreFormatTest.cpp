/*
 * Checks the bytes of the store file: what encodeStore writes, decodeStore must read back alike,
 * and a file that breaks any tested rule must be refused whole. Good files come from a sample
 * store with values at the edges of their ranges. Bad ones are made by hand with a ByteWriter and
 * closed by a helper that computes the right checksum, so that they get past it to the check under
 * test. The small helpers thus spell out the layout and have to change along with the format.
 */
#include "digeststore/StoreFormat.h"

#include "StoreSamples.h"
#include "digeststore/ByteCoding.h"
#include "signatures/Crc32.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace trelin::digeststore {
namespace {

using testing::sampleDigests;
using testing::sampleStamp;

// Gives a view and copies nothing, so the string must outlive its use. A temporary is fine as an
// argument of decodeStore, since it lives to the end of that whole expression.
std::span<const std::byte> bytesOf(const std::string& text) {
    return std::as_bytes(std::span(text));
}

// A store holding every sample digest, on several devices, with stamps at the edges of their
// ranges, met on several days.
DigestStore sampleStore() {
    DigestStore store(2026121901);
    std::uint64_t inode = 1;
    Day day = 20'000;
    for (const auto& sample : sampleDigests()) {
        EXPECT_TRUE(store.insert(sampleStamp(inode), sample.digest, testing::LaterFloor, day))
            << sample.name;
        // The gaps grow quickly, 1, 5, 21, 85 and so on, so the steps between inodes need more and
        // more bytes in the file.
        inode += 1 + inode * 3;
        day += 5;
    }
    // Beyond the usual: the largest numbers, times before 1970, modified after changed.
    const std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
    // The fields are device, inode, length, modified and changed time. The file holds the modified
    // time as its distance from the changed one. In the second stamp that distance passes the
    // largest signed 64-bit number for any SampleTime after 1970, so it has to wrap round and back
    // without loss. The last two are neighbours on one device, where the step between inodes is 0.
    const platform::FileStamp edges[] = {
        {1, std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max(),
         earliest, -1},
        {std::numeric_limits<std::uint64_t>::max(), 1, 0, testing::SampleTime, earliest + 1},
        {3, 1, 1, -86'400'000'000'000, testing::SampleTime - 1},
        {3, 2, 1, testing::SampleTime + 1'000'000, testing::SampleTime - 2},
    };
    for (const auto& stamp : edges) {
        // Day 1 lies at least 19'999 days before the newest day in the store, so the distance in
        // days gets large too.
        EXPECT_TRUE(store.insert(stamp, sampleDigests().back().digest, testing::LaterFloor, 1));
    }
    return store;
}

TEST(StoreFormat, ReadsBackEveryRecordAsItWasWritten) {
    DigestStore store = sampleStore();
    const std::string bytes = encodeStore(store);
    auto reading = decodeStore(bytesOf(bytes));
    ASSERT_EQ(reading.damage, StoreDamage::None);
    ASSERT_TRUE(reading.store);
    EXPECT_EQ(reading.store->tablesVersion(), 2026121901U);
    const auto& written = store.records();
    const auto& read = reading.store->records();
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(read[i].stamp, written[i].stamp);
        EXPECT_EQ(read[i].lastSeen, written[i].lastSeen);
        EXPECT_EQ(digestOf(read[i]), digestOf(written[i]));
        // Looking each stamp up as well shows that the table read back is in an order that
        // searching works with.
        EXPECT_EQ(reading.store->peek(written[i].stamp), digestOf(written[i]));
    }
    // And writes them again byte for byte: one form for one store.
    EXPECT_EQ(encodeStore(*reading.store), bytes);
}

TEST(StoreFormat, AnEmptyStoreIsItsHeaderAlone) {
    DigestStore store(7);
    const std::string bytes = encodeStore(store);
    EXPECT_EQ(bytes.size(), StoreHeaderBytes);
    const auto reading = decodeStore(bytesOf(bytes));
    ASSERT_TRUE(reading.store);
    EXPECT_EQ(reading.store->size(), 0U);
    EXPECT_EQ(reading.store->tablesVersion(), 7U);
}

TEST(StoreFormat, RefusesTheWholeFileCutShortOrWithAnyByteChanged) {
    DigestStore store = sampleStore();
    const std::string bytes = encodeStore(store);
    // Runs over each shorter length, from no byte at all to one byte missing, so the cuts fall
    // inside the header as well as inside records.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(decodeStore(bytesOf(bytes.substr(0, length))).store)
            << "cut to " << length << " bytes";
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // Flips the lowest and the highest bit of each byte in turn. The checksum covers only what
        // follows it, so a change in the magic or the version has to be caught by their own
        // checks.
        for (const int flip : {0x01, 0x80}) {
            std::string changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ flip);
            EXPECT_FALSE(decodeStore(bytesOf(changed)).store) << "byte " << at << " ^ " << flip;
        }
    }
    EXPECT_FALSE(decodeStore(bytesOf(bytes + '\0')).store) << "a byte added";
}

// A file of the given header fields and body, its checksum right: only the checks after the
// checksum can refuse it.
std::string sealed(std::uint64_t count, const std::string& body, Day newest = 100,
                   std::optional<std::uint64_t> bodyLength = std::nullopt,
                   std::uint32_t version = StoreFormatVersion) {
    // The checksum covers what is gathered here: the tables' version, the newest day, the count,
    // the body's length and the body. With the magic, the format version and the checksum in
    // front, the header takes 8 + 4 + 4 + 4 + 4 + 8 + 8 = 40 bytes.
    ByteWriter rest;
    rest.word32(1); // the tables' version
    rest.word32(newest);
    rest.word64(count);
    // A caller can give a length that does not fit the body, to test that check alone; otherwise
    // the real one is written.
    rest.word64(bodyLength.value_or(body.size()));
    rest.bytes(body.data(), body.size());
    ByteWriter file;
    file.bytes("TRLNDGST", 8);
    file.word32(version);
    file.word32(signatures::crc32(bytesOf(rest.content())));
    file.bytes(rest.content().data(), rest.content().size());
    return file.content();
}

// What follows a record's inode: its length, its times, the day it was met (days before the
// newest).
void recordRest(ByteWriter& out, std::uint64_t daysBefore = 0) {
    // The order is fixed, and the parts that the record's field bits announce come after these, so
    // callers write them after this helper returns.
    out.number(10);
    out.signedNumber(testing::SampleTime); // changed
    out.signedNumber(0);                   // modified when changed
    out.number(daysBefore);
}

// A plain record on the device before: its inode the one before's next plus `step`.
void plainRecord(ByteWriter& out, std::uint8_t fields = 0, std::uint64_t step = 0) {
    // The step counts the inodes skipped. In the first record a step of 0 gives inode 1, and in
    // the next one it gives inode 2.
    out.byte(fields);
    out.number(step);
    recordRest(out);
}

// A plain record that names its device.
void recordOn(ByteWriter& out, std::uint64_t device, std::uint64_t inode) {
    // The high bit says that a device follows; the inode after it is then given as it is and not
    // as a step.
    out.byte(0x80);
    out.number(device);
    out.number(inode);
    recordRest(out);
}

TEST(StoreFormat, RefusesAFileWhoseHeaderOrRecordsBreakTheirRules) {
    struct Case {
        std::string name;
        std::function<std::string()> file;
        // Compared with what decodeStore reports, so a file refused for the wrong reason fails its
        // case as well.
        std::optional<StoreDamage> damage; // which check refuses it, where it is one alone
    };
    const auto body = [](const std::function<void(ByteWriter&)>& write) {
        ByteWriter out;
        write(out);
        return out.content();
    };
    const auto one = body([](ByteWriter& out) { plainRecord(out); });
    // Writes the start of a record with the archive bit set, up to and including the fingerprint,
    // so that each case below adds just the part it breaks.
    const auto archiveRecord = [&](const std::function<void(ByteWriter&)>& archive) {
        return body([&](ByteWriter& out) {
            plainRecord(out, field::Archive);
            out.word64(0); // the fingerprint of the members' plans
            archive(out);
        });
    };
    // The first case is the control: a file made by the same helpers is accepted, so the others
    // are refused for their one flaw and not for the way they are built. The files are built by
    // functions, each run only when its case comes up.
    const std::vector<Case> cases = {
        {"sound, as the others are made", [&] { return sealed(1, one); }, StoreDamage::None},
        {"another magic",
         [&] {
             auto file = sealed(1, one);
             // The checksum does not cover the magic, so it still fits and the magic alone is
             // wrong.
             file[0] = 'X';
             return file;
         },
         StoreDamage::Magic},
        {"a later format",
         [&] { return sealed(1, one, 100, std::nullopt, StoreFormatVersion + 1); },
         StoreDamage::Version},
        {"a format before the first", [&] { return sealed(1, one, 100, std::nullopt, 0); },
         StoreDamage::Version},
        {"a body length past the end", [&] { return sealed(1, one, 100, one.size() + 1); },
         StoreDamage::Counts},
        {"a body length short of the end", [&] { return sealed(1, one, 100, one.size() - 1); },
         StoreDamage::Counts},
        {"more records than the body can hold", [&] { return sealed(std::uint64_t{1} << 40, one); },
         StoreDamage::Counts},
        {"a record more than the body holds", [&] { return sealed(2, one + one.substr(0, 3)); },
         StoreDamage::Records},
        {"a record fewer than the body holds", [&] { return sealed(1, one + one); },
         StoreDamage::Records},
        {"bytes after the last record", [&] { return sealed(1, one + '\0'); },
         StoreDamage::Records},
        {"a pattern row without the search",
         [&] {
             return sealed(1, body([](ByteWriter& out) {
                               plainRecord(out, field::VirusRow);
                               // The row is there and readable, but the bit for the search is not
                               // set, and a search that never ran cannot have found a row.
                               out.number(3);
                           }));
         },
         StoreDamage::Records},
        {"a pattern row past 32 bits",
         [&] {
             return sealed(1, body([](ByteWriter& out) {
                               plainRecord(out, field::PatternsSearched | field::VirusRow);
                               // 2^32 is the first value that does not fit a 32-bit row; cutting
                               // it down silently would give row 0.
                               out.number(std::uint64_t{1} << 32);
                           }));
         },
         StoreDamage::Records},
        {"a number of eleven bytes",
         [&] {
             return sealed(1, body([](ByteWriter& out) {
                               out.byte(0);
                               // Numbers are written with seven bits to a byte, the high bit
                               // saying that another byte follows. 64 bits need at most ten bytes,
                               // so an eleventh is refused whatever it holds.
                               out.bytes("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11);
                               recordRest(out);
                           }));
         },
         StoreDamage::Records},
        {"a number past 64 bits in ten bytes",
         [&] {
             return sealed(1, body([](ByteWriter& out) {
                               out.byte(0);
                               // Nine bytes carry 63 bits, which leaves one for the tenth. A last
                               // byte of 1 would give the largest number; 2 sets the 65th bit.
                               out.bytes("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x02", 10);
                               recordRest(out);
                           }));
         },
         StoreDamage::Records},
        {"inodes past the largest",
         [&] {
             return sealed(2, body([](ByteWriter& out) {
                               // Skipping the largest number less one lands on the largest inode
                               // itself. That record is still sound; the next one, a step of 0
                               // further on, would wrap round to 0.
                               plainRecord(out, 0, std::numeric_limits<std::uint64_t>::max() - 1);
                               plainRecord(out);
                           }));
         },
         StoreDamage::Records},
        {"a device before the one before",
         [&] {
             return sealed(2, body([](ByteWriter& out) {
                               // Devices have to rise through the file, since the records are in
                               // order and lookups count on it.
                               recordOn(out, 9, 1);
                               recordOn(out, 8, 1);
                           }));
         },
         StoreDamage::Records},
        {"a device given twice",
         [&] {
             return sealed(2, body([](ByteWriter& out) {
                               recordOn(out, 9, 1);
                               // The inodes do rise here. A second record on device 9 has to be
                               // written as a step without the device, so that one store has a
                               // single form in bytes.
                               recordOn(out, 9, 2);
                           }));
         },
         StoreDamage::Records},
        {"inode zero",
         [&] { return sealed(1, body([](ByteWriter& out) { recordOn(out, 9, 0); })); },
         StoreDamage::Records},
        {"met before the first day",
         [&] {
             return sealed(1, body([](ByteWriter& out) {
                               out.byte(0);
                               out.number(0);
                               // The newest day of the file is 100, so 101 days before it would
                               // fall below day 0.
                               recordRest(out, 101);
                           }));
         },
         StoreDamage::Records},
        {"a checksum cut short",
         [&] {
             return sealed(1, body([](ByteWriter& out) {
                               plainRecord(out, field::Crc);
                               // A checksum takes four bytes and only three are left, so reading
                               // it must stop at the end of the body.
                               out.bytes("\1\2\3", 3);
                           }));
         },
         StoreDamage::Records},
        {"a digest cut short",
         [&] {
             return sealed(1, body([](ByteWriter& out) {
                               plainRecord(out, field::digest(2));
                               // 31 bytes are too few for the digest this bit announces, and
                               // nothing follows from which the rest could be taken.
                               out.bytes(std::string(31, 'a').data(), 31);
                           }));
         },
         StoreDamage::Records},
        {"more members than bytes",
         [&] {
             return sealed(1, archiveRecord([](ByteWriter& out) {
                               out.number(1);
                               // Claims 1000 members with one byte left after the count. As each
                               // member takes at least a byte, the count can be refused as it
                               // stands.
                               out.number(1000);
                               out.byte(0);
                           }));
         },
         StoreDamage::Records},
        {"a name longer than what is left",
         [&] {
             return sealed(1, archiveRecord([](ByteWriter& out) {
                               out.number(1);
                               out.number(1);
                               out.number(1);
                               // The name claims 50 bytes and five follow; the length has to be
                               // checked against what is left before the name is read.
                               out.number(50);
                               out.bytes("short", 5);
                           }));
         },
         StoreDamage::Records},
        {"a member that says it is an archive",
         [&] {
             return sealed(1, archiveRecord([](ByteWriter& out) {
                               out.number(1);
                               out.number(1);
                               out.number(1);
                               out.text("a");
                               out.number(3);
                               // The same field bits serve for members, but an archive inside an
                               // archive's record is not allowed, so this bit is refused there.
                               out.byte(field::Archive);
                               out.byte(0);
                           }));
         },
         StoreDamage::Records},
        {"a stop that is neither there nor not",
         [&] {
             return sealed(1, archiveRecord([](ByteWriter& out) {
                               out.number(0);
                               out.number(0);
                               // The byte that says whether a stop follows may be 0 or 1 only.
                               // Taking 2 as yes would let two different files stand for the same
                               // store.
                               out.byte(2);
                           }));
         },
         StoreDamage::Records},
        {"a stop of an end past the last",
         [&] {
             return sealed(1, archiveRecord([](ByteWriter& out) {
                               out.number(0);
                               out.number(0);
                               out.byte(1);
                               out.number(0);
                               // 8 is past the last end. The limit and the two empty texts after
                               // it complete the stop, so the record is not refused for being
                               // short.
                               out.byte(8);
                               out.byte(0);
                               out.text("");
                               out.text("");
                           }));
         },
         StoreDamage::Records},
        {"a stop of a limit past the last",
         [&] {
             return sealed(1, archiveRecord([](ByteWriter& out) {
                               out.number(0);
                               out.number(0);
                               out.byte(1);
                               out.number(0);
                               out.byte(4);
                               // The same stop with an end of 4 and a limit of 6, which is past
                               // the last limit; again the texts are there, so the record is
                               // whole.
                               out.byte(6);
                               out.text("");
                               out.text("");
                           }));
         },
         StoreDamage::Records},
    };
    for (const auto& c : cases) {
        const std::string file = c.file();
        const auto reading = decodeStore(bytesOf(file));
        // A store must be handed out exactly when no damage is told; a refused file gives no
        // partial store.
        EXPECT_EQ(reading.store.has_value(), c.damage == StoreDamage::None) << c.name;
        EXPECT_EQ(reading.damage, c.damage) << c.name;
    }
}

} // namespace
} // namespace trelin::digeststore
