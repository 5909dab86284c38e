/*
 * Keeps digests of files under their device and inode, and hands one back while the file's whole
 * stamp still matches. Records sit in a sorted vector and in an unsorted batch of additions with a
 * hash index of positions; a lookup tries the vector first, then the batch. records() folds the
 * batch into the vector, and insertAll, dropUnseen and markSaved go through it. mergeInto carries
 * touched records into another store, so it has to run before markSaved clears those marks.
 */
#include "digeststore/DigestStore.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace trelin::digeststore {
namespace {

// The fields of two reads of the same version of a file: what either took.
StoredDigest combined(StoredDigest mine, const StoredDigest& theirs) {
    auto& contents = mine.contents;
    if (!contents.crc) {
        contents.crc = theirs.contents.crc;
    }
    for (std::size_t kind = 0; kind < platform::DigestKindCount; ++kind) {
        if (!contents.digests[kind]) {
            contents.digests[kind] = theirs.contents.digests[kind];
        }
    }
    // The row goes with the search that gave it, so both are taken together, and a search of our
    // own keeps its row.
    if (!contents.patternsSearched && theirs.contents.patternsSearched) {
        contents.patternsSearched = true;
        contents.virusRow = theirs.contents.virusRow;
    }
    if (!mine.archive) {
        mine.archive = theirs.archive;
    }
    return mine;
}

} // namespace

std::size_t DigestStore::IdentityHash::operator()(const platform::FileIdentity& identity) const {
    // splitmix64's finaliser over both numbers: inode numbers come in runs.
    std::uint64_t value = identity.inode * 0x9E3779B97F4A7C15ULL ^ identity.device;
    // Multiplying carries a difference only towards higher bits; each shift folds the high bits
    // back down, so the low ones depend on both numbers too.
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<std::size_t>(value ^ (value >> 31));
}

// The pointer may dangle after the next put() that adds a record, or after records() folds the
// additions in.
Record* DigestStore::locate(const platform::FileIdentity& identity) {
    return const_cast<Record*>(std::as_const(*this).locate(identity));
}

const Record* DigestStore::locate(const platform::FileIdentity& identity) const {
    Record key;
    key.stamp.device = identity.device;
    key.stamp.inode = identity.inode;
    // The key has only device and inode filled in, so the search relies on before() ordering
    // records by these.
    const auto at = std::lower_bound(m_sorted.begin(), m_sorted.end(), key,
                                     [](const Record& a, const Record& b) { return a.before(b); });
    if (at != m_sorted.end() && at->stamp.identity() == identity) {
        return &*at;
    }
    const auto added = m_addedAt.find(identity);
    return added != m_addedAt.end() ? &m_added[added->second] : nullptr;
}

// Unlike find(), leaves the day last seen and the marks as they are.
std::optional<StoredDigest> DigestStore::peek(const platform::FileStamp& stamp) const {
    const Record* record = locate(stamp.identity());
    if (record == nullptr || record->stamp != stamp) {
        return std::nullopt;
    }
    return digestOf(*record);
}

std::optional<StoredDigest> DigestStore::find(const platform::FileStamp& stamp, Day today) {
    Record* record = locate(stamp.identity());
    if (record == nullptr || record->stamp != stamp) {
        return std::nullopt;
    }
    // The day only moves forward, so a second find on the same day changes nothing. The touched
    // mark lets mergeInto() carry the new day over.
    if (record->lastSeen < today) {
        record->lastSeen = today;
        record->touched = true;
        m_changed = true;
    }
    return digestOf(*record);
}

bool DigestStore::insert(const platform::FileStamp& stamp, const StoredDigest& digest,
                         std::int64_t changeTimeFloor, Day today) {
    // The floor itself is refused: with a floor of 500, a change time of 499 is taken and 500 is
    // not.
    if (stamp.inode == 0 || stamp.changedNs == 0 || stamp.changedNs >= changeTimeFloor) {
        return false;
    }
    Record record = recordOf(stamp, digest, today);
    record.touched = true;
    put(std::move(record));
    return true;
}

void DigestStore::insertAll(std::vector<Record> records, std::int64_t changeTimeFloor, Day today) {
    std::erase_if(records, [changeTimeFloor](const Record& record) {
        const auto& stamp = record.stamp;
        return stamp.inode == 0 || stamp.changedNs == 0 || stamp.changedNs >= changeTimeFloor;
    });
    if (records.empty()) {
        return;
    }
    for (auto& record : records) {
        record.lastSeen = today;
        record.touched = true;
    }
    const auto order = [](const Record& a, const Record& b) { return a.before(b); };
    // Stability keeps repeats of a file in the order given: A1, B1, A2 sorts to A1, A2, B1, and
    // the loop below keeps A2 and B1.
    std::stable_sort(records.begin(), records.end(), order);
    // The last of each file's records: equal identities sit together, in the order collected.
    std::vector<Record> added;
    added.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i + 1 == records.size() ||
            records[i].stamp.identity() != records[i + 1].stamp.identity()) {
            added.push_back(std::move(records[i]));
        }
    }
    // The call also empties the batch and its index, so replacing m_sorted below loses no
    // addition.
    const auto& held = this->records(); // every record held, sorted
    std::vector<Record> merged;
    merged.reserve(held.size() + added.size());
    auto next = added.begin();
    for (const auto& record : held) {
        for (; next != added.end() && next->before(record); ++next) {
            merged.push_back(std::move(*next));
        }
        if (next != added.end() && next->stamp.identity() == record.stamp.identity()) {
            merged.push_back(std::move(*next++)); // read again: in place of what was held
        } else {
            merged.push_back(record);
        }
    }
    // What is left sorts after every record held.
    std::move(next, added.end(), std::back_inserter(merged));
    m_sorted = std::move(merged);
    m_changed = true;
}

void DigestStore::put(Record record) {
    m_changed = true;
    // Overwriting in place keeps the order, as the identity is the same. It also keeps each
    // identity in one place only, the vector or the batch.
    if (Record* held = locate(record.stamp.identity())) {
        *held = std::move(record);
        return;
    }
    // The position is the size before the push, and the identity is read before the record is
    // moved from: with three additions held, the new one gets 3.
    m_addedAt.emplace(record.stamp.identity(), m_added.size());
    m_added.push_back(std::move(record));
}

void DigestStore::dropUnseen(Day today) {
    const auto gone = [today](const Record& record) {
        // A record last seen exactly KeptUnseenDays ago stays. One dated after today stays too, as
        // the first test stops before the subtraction.
        return record.lastSeen < today && today - record.lastSeen > KeptUnseenDays;
    };
    records(); // the additions among them
    const auto kept = std::remove_if(m_sorted.begin(), m_sorted.end(), gone);
    if (kept != m_sorted.end()) {
        m_sorted.erase(kept, m_sorted.end());
        m_changed = true;
    }
}

void DigestStore::mergeInto(DigestStore& into) const {
    const auto take = [&into](const Record& mine) {
        if (!mine.touched) {
            return; // as read: what is on disk now says more
        }
        const Record* theirs = into.locate(mine.stamp.identity());
        if (theirs == nullptr || theirs->stamp.changedNs < mine.stamp.changedNs) {
            into.put(mine);
        } else if (theirs->stamp == mine.stamp) {
            // Built in full before put(), which overwrites the record that theirs points to. Our
            // fields win, and theirs fill the gaps.
            Record both = recordOf(mine.stamp, combined(digestOf(mine), digestOf(*theirs)),
                                   std::max(mine.lastSeen, theirs->lastSeen));
            both.touched = true;
            into.put(std::move(both));
        }
        // Otherwise theirs was read from a later change of the file.
    };
    std::for_each(m_sorted.begin(), m_sorted.end(), take);
    std::for_each(m_added.begin(), m_added.end(), take);
}

const std::vector<Record>& DigestStore::records() {
    if (!m_added.empty()) {
        const auto order = [](const Record& a, const Record& b) { return a.before(b); };
        std::sort(m_added.begin(), m_added.end(), order);
        std::vector<Record> merged;
        merged.reserve(m_sorted.size() + m_added.size());
        std::merge(std::make_move_iterator(m_sorted.begin()),
                   std::make_move_iterator(m_sorted.end()),
                   std::make_move_iterator(m_added.begin()), std::make_move_iterator(m_added.end()),
                   std::back_inserter(merged), order);
        m_sorted = std::move(merged);
        // The positions in the index are void once the batch has moved, so both are cleared
        // together.
        m_added.clear();
        m_addedAt.clear();
    }
    return m_sorted;
}

void DigestStore::markSaved() {
    records(); // the additions among them
    for (auto& record : m_sorted) {
        record.touched = false;
    }
    m_changed = false;
}

} // namespace trelin::digeststore
