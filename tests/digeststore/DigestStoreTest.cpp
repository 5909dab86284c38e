/*
 * Checks the rules of the store in memory: which file stamps it accepts, when a lookup hits, how
 * long unmet entries stay and how two stores that drifted apart are merged. Records go in through
 * insert or insertAll with a floor time and a day; find looks one up and may move its last day
 * forward, while peek takes no day. The last day and the changed mark are state that several tests
 * build up step by step, so the order of insert, markSaved, find and dropUnseen matters there.
 */
#include "digeststore/DigestStore.h"

#include "StoreSamples.h"
#include "digeststore/StoreFormat.h"

#include <gtest/gtest.h>

namespace trelin::digeststore {
namespace {

using testing::LaterFloor;
using testing::sampleDigests;
using testing::sampleStamp;

// The store is handed the day with each call that needs one, so a fixed number does and no test
// depends on the clock. It is large enough to subtract a year from.
constexpr Day Today = 20'600;

// Fills in the checksum alone and leaves the rest at its defaults, so two of these digests differ
// just when their checksums do.
StoredDigest digestWithCrc(std::uint32_t crc) {
    StoredDigest digest;
    digest.contents.crc = crc;
    return digest;
}

TEST(DigestStore, FindsOnlyTheVeryVersionOfTheFileThatWasRead) {
    DigestStore store(1);
    const auto stamp = sampleStamp(42);
    ASSERT_TRUE(store.insert(stamp, digestWithCrc(9), LaterFloor, Today));
    struct Case {
        std::string name;
        void (*change)(platform::FileStamp&);
    };
    // Each case changes a single field of a copy, so a lookup that ignored that field would still
    // hit and fail under the case's name.
    const Case cases[] = {
        {"another device", [](platform::FileStamp& s) { ++s.device; }},
        {"another inode", [](platform::FileStamp& s) { ++s.inode; }},
        {"another length", [](platform::FileStamp& s) { ++s.length; }},
        {"modified a nanosecond later", [](platform::FileStamp& s) { ++s.modifiedNs; }},
        {"changed a nanosecond later", [](platform::FileStamp& s) { ++s.changedNs; }},
        {"no change time", [](platform::FileStamp& s) { s.changedNs = 0; }},
    };
    for (const auto& c : cases) {
        auto other = stamp;
        c.change(other);
        EXPECT_FALSE(store.find(other, Today)) << c.name;
    }
    EXPECT_EQ(store.find(stamp, Today), digestWithCrc(9));
    // Read again in a new version: that one is found, the old one no more.
    auto changed = stamp;
    // The device and inode stay the same, so this counts as the same file in a newer version and
    // takes the old record's place; that is why the size is still 1 below.
    changed.changedNs += 1000;
    ASSERT_TRUE(store.insert(changed, digestWithCrc(10), LaterFloor, Today));
    EXPECT_EQ(store.find(changed, Today), digestWithCrc(10));
    EXPECT_FALSE(store.find(stamp, Today));
    EXPECT_EQ(store.size(), 1U);
}

TEST(DigestStore, KeepsNothingForAStampThatMayNotShowALaterChange) {
    struct Case {
        std::string name;
        platform::FileStamp stamp;
        std::int64_t floor;
        bool kept;
    };
    const auto stamp = sampleStamp(5);
    auto noInode = stamp;
    noInode.inode = 0;
    auto noChangeTime = stamp;
    noChangeTime.changedNs = 0;
    // The floor is exclusive: a change time must lie strictly below it. A change at the very
    // moment of the floor is refused, since another one could follow within the same tick and
    // leave the stamp as it is. The last two cases use a floor that would pass, so the missing
    // field alone refuses them.
    const Case cases[] = {
        {"changed before the scan began", stamp, stamp.changedNs + 1, true},
        {"changed as the scan began", stamp, stamp.changedNs, false},
        {"changed after the scan began", stamp, stamp.changedNs - 1, false},
        {"no inode", noInode, LaterFloor, false},
        {"no change time", noChangeTime, LaterFloor, false},
    };
    for (const auto& c : cases) {
        // A new store for each case, because the changed mark is checked too and an earlier
        // accepted insert would leave it set.
        DigestStore store(1);
        EXPECT_EQ(store.insert(c.stamp, digestWithCrc(1), c.floor, Today), c.kept) << c.name;
        EXPECT_EQ(store.peek(c.stamp).has_value(), c.kept) << c.name;
        EXPECT_EQ(store.changed(), c.kept) << c.name;
    }
}

TEST(DigestStore, DropsTheEntriesNoScanMetForMoreThanThirtyDays) {
    struct Case {
        std::string name;
        Day lastMet;
        bool kept;
    };
    // The limit itself still counts as kept: with thirty days, an entry last met on 20'570 stays
    // on day 20'600 and one of 20'569 goes. A last day after today must count as recent, not as a
    // huge age.
    const Case cases[] = {
        {"met today", Today, true},
        {"met thirty days ago", Today - KeptUnseenDays, true},
        {"met thirty-one days ago", Today - KeptUnseenDays - 1, false},
        {"met a year ago", Today - 365, false},
        {"met tomorrow (the clock went back)", Today + 1, true},
    };
    DigestStore store(1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(
            store.insert(sampleStamp(i + 1), digestWithCrc(1), LaterFloor, cases[i].lastMet));
    }
    // One met again today after its thirty-one days: it stays.
    ASSERT_TRUE(store.insert(sampleStamp(100), digestWithCrc(1), LaterFloor, Today - 40));
    // This find has to come before dropUnseen: it moves the last day from Today - 40 to Today. The
    // checks afterwards use peek, which has no day to record.
    ASSERT_TRUE(store.find(sampleStamp(100), Today));
    store.dropUnseen(Today);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(store.peek(sampleStamp(i + 1)).has_value(), cases[i].kept) << cases[i].name;
    }
    EXPECT_TRUE(store.peek(sampleStamp(100)));
}

TEST(DigestStore, AFindCountsAsMeetingTheFileOnlyOnANewDay) {
    DigestStore store(1);
    ASSERT_TRUE(store.insert(sampleStamp(1), digestWithCrc(1), LaterFloor, Today));
    // Clears the mark the insert set, so that what changed() says next comes from the finds alone.
    store.markSaved();
    ASSERT_TRUE(store.find(sampleStamp(1), Today));
    EXPECT_FALSE(store.changed()) << "met again on the day it was met";
    ASSERT_TRUE(store.find(sampleStamp(1), Today + 1));
    EXPECT_TRUE(store.changed());
    // A miss on a still later day must leave the held record alone; the last day checked next is
    // therefore Today + 1 and not Today + 2.
    EXPECT_FALSE(store.find(sampleStamp(2), Today + 2));
    EXPECT_EQ(store.records().front().lastSeen, Today + 1);
}

// Two stores read from the same file, each changed by its own copy of the program.
struct TwoCopies {
    // `disk` stands for what the other copy has saved by now and `mine` for the store about to be
    // merged into it.
    DigestStore disk{1};
    DigestStore mine{1};
    explicit TwoCopies(const std::vector<std::pair<platform::FileStamp, StoredDigest>>& common) {
        for (const auto& [stamp, digest] : common) {
            disk.insert(stamp, digest, LaterFloor, Today - 5);
            mine.insert(stamp, digest, LaterFloor, Today - 5);
        }
        // Both start out as saved, so that whatever a test does afterwards counts as that copy's
        // own change.
        disk.markSaved();
        mine.markSaved();
    }
};

TEST(DigestStore, AMergeKeepsWhatBothCopiesReadAndTheLaterVersionOfAFile) {
    StoredDigest crc = digestWithCrc(77);
    StoredDigest md5;
    // The MD5 and the pattern search fill different parts of a digest, so a merge can unite them
    // without having to choose.
    md5.contents.digests[0] = testing::filledDigest(platform::DigestKind::Md5, 3);
    StoredDigest searched;
    searched.contents.patternsSearched = true;
    searched.contents.virusRow = 2;
    const auto same = sampleStamp(1);
    auto later = sampleStamp(2);
    later.changedNs += 50;
    TwoCopies copies({{same, crc}, {sampleStamp(2), crc}, {sampleStamp(3), crc}});
    // The other copy read an MD5 of the first file, and a later version of the second.
    copies.disk.insert(same, md5, LaterFloor, Today - 1);
    copies.disk.insert(later, digestWithCrc(1), LaterFloor, Today - 1);
    copies.disk.insert(sampleStamp(4), digestWithCrc(4), LaterFloor, Today - 1);
    // This one searched the first for patterns, met the second's older version, added its own.
    copies.mine.insert(same, searched, LaterFloor, Today);
    // Being met today does not make the older version win over the later one in `disk`: the merge
    // goes by the stamp's times, not by the last day.
    copies.mine.find(sampleStamp(2), Today);
    copies.mine.insert(sampleStamp(5), digestWithCrc(5), LaterFloor, Today);
    copies.mine.mergeInto(copies.disk);

    // The checksum 77 is not expected here. Each insert of the same stamp replaced the whole
    // digest in its own store, so `disk` held just the MD5 and `mine` just the search; the merge
    // then unites these two.
    StoredDigest both = searched;
    both.contents.digests = md5.contents.digests;
    EXPECT_EQ(copies.disk.peek(same), both);
    EXPECT_EQ(copies.disk.peek(later), digestWithCrc(1));
    EXPECT_FALSE(copies.disk.peek(sampleStamp(2)));
    EXPECT_EQ(copies.disk.peek(sampleStamp(3)), crc);
    EXPECT_EQ(copies.disk.peek(sampleStamp(4)), digestWithCrc(4));
    EXPECT_EQ(copies.disk.peek(sampleStamp(5)), digestWithCrc(5));
    // The first record is the file of inode 1, met on Today - 1 in one store and on Today in the
    // other; the later day is kept.
    EXPECT_EQ(copies.disk.records().front().lastSeen, Today);
}

// The opposite direction to the merge above: here the newer version is in the store being merged
// in, and it must push the older one out of the target.
TEST(DigestStore, AMergeTakesTheLaterReadOfAFileThatChangedAgain) {
    const auto first = sampleStamp(1);
    auto second = first;
    second.changedNs += 10;
    TwoCopies copies({{first, digestWithCrc(1)}});
    copies.mine.insert(second, digestWithCrc(2), LaterFloor, Today);
    copies.mine.mergeInto(copies.disk);
    EXPECT_EQ(copies.disk.peek(second), digestWithCrc(2));
    EXPECT_FALSE(copies.disk.peek(first));
}

TEST(DigestStore, ItsFileHoldsNoReplacedRecord) {
    // Every file read again many times, in ever new versions: the file is as small as one
    // written afresh with the last versions alone.
    DigestStore store(1);
    DigestStore fresh(1);
    const auto samples = sampleDigests();
    for (int round = 0; round < 20; ++round) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            auto stamp = sampleStamp(i + 1);
            // One nanosecond more each round makes each stamp a new version of the same file, and
            // the digest moves on by one sample, so a leftover record would change the bytes.
            stamp.changedNs += round;
            ASSERT_TRUE(store.insert(
                stamp, samples[(i + static_cast<std::size_t>(round)) % samples.size()].digest,
                LaterFloor, Today));
            if (round == 19) {
                fresh.insert(stamp, samples[(i + 19) % samples.size()].digest, LaterFloor, Today);
            }
        }
        // Encoding in each round as well shows that writing the store leaves nothing behind that a
        // later encoding would carry along.
        encodeStore(store);
    }
    EXPECT_EQ(encodeStore(store), encodeStore(fresh));
}

// The records a scan collected, given at once, as one insert each would leave them: each file's
// last record in place of what was held, refused ones left out, the table still in order.
TEST(DigestStore, RecordsGivenAtOnceAreKeptAsOneInsertEachWouldKeepThem) {
    const auto changedAgain = [](std::uint64_t inode) {
        auto stamp = sampleStamp(inode);
        stamp.changedNs += 5;
        return stamp;
    };
    auto tooNew = sampleStamp(30);
    // Exactly the floor, which is already too late, so both ways of inserting must refuse it.
    tooNew.changedNs = LaterFloor;
    const std::vector<Record> collected = {
        recordOf(changedAgain(20), digestWithCrc(2), 0), // replaces what is held
        recordOf(sampleStamp(5), digestWithCrc(3), 0),   // new, before every one held
        recordOf(tooNew, digestWithCrc(4), 0),           // refused
        recordOf(sampleStamp(25), digestWithCrc(5), 0),  // new, met twice: the last counts
        recordOf(sampleStamp(99), digestWithCrc(6), 0),  // new, after every one held
        recordOf(sampleStamp(25), digestWithCrc(7), 0),
    };
    DigestStore one;
    DigestStore all;
    for (DigestStore* store : {&one, &all}) {
        ASSERT_TRUE(store->insert(sampleStamp(10), digestWithCrc(1), LaterFloor, Today - 3));
        ASSERT_TRUE(store->insert(sampleStamp(20), digestWithCrc(1), LaterFloor, Today - 3));
    }
    // The result of insert is not checked, since one of these records is meant to be refused.
    for (const auto& record : collected) {
        one.insert(record.stamp, digestOf(record), LaterFloor, Today);
    }
    all.insertAll(collected, LaterFloor, Today);

    const auto& kept = all.records();
    const auto& expected = one.records();
    ASSERT_EQ(kept.size(), expected.size());
    // Comparing by position checks the order as well. Of the inodes 10 and 20 held and the 20, 5,
    // 25, 99 and 25 collected, both stores should end with 5, 10, 20, 25, 99.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].stamp, expected[i].stamp) << i;
        EXPECT_EQ(digestOf(kept[i]), digestOf(expected[i])) << i;
        EXPECT_EQ(kept[i].lastSeen, expected[i].lastSeen) << i;
    }
    // Two records carry the same stamp, with checksums 5 and then 7; the later in the list wins.
    EXPECT_EQ(all.peek(sampleStamp(25))->contents.crc, 7U);
    EXPECT_FALSE(all.peek(sampleStamp(20)).has_value());
    EXPECT_FALSE(all.peek(tooNew).has_value());
    EXPECT_TRUE(all.changed());
}

} // namespace
} // namespace trelin::digeststore
