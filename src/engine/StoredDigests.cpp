/*
 * Turns the digests a scan reads into records for the digest store and back, so that a file of a
 * known version can be answered without its bytes. storedOf packs a digest, and digestFrom
 * rebuilds one under the present plan, giving nothing when the stored one falls short of it.
 * StoreUse ties both to a scan: begin sets the state, find and keep collect into shards from many
 * threads, and finish hands the collected stamps and records to the store. find and keep read the
 * scan's settings without a lock, so begin and finish must not overlap them.
 */
#include "engine/StoredDigests.h"

#include "signatures/BuiltinTables.h"
#include "signatures/Crc32.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace trelin::engine {
namespace {

// Changed whenever the digester takes what it takes of a file otherwise (a limit of
// DetectorPlan or ArchiveLimits, the archive reader's members), so no digest of the old way
// serves.
constexpr std::uint32_t DigestLogicVersion = 1;

// Copies a pattern row or a hash only when the plan asked for it, so a kind that was not computed
// stays empty and fillContents can tell that it is missing.
digeststore::StoredContents contentsOf(const FileDigest& digest) {
    digeststore::StoredContents contents;
    contents.crc = digest.crc;
    contents.patternsSearched = digest.plan.searchPatterns;
    if (digest.plan.searchPatterns && digest.virusRow) {
        contents.virusRow = static_cast<std::uint32_t>(*digest.virusRow);
    }
    for (const auto kind : platform::AllDigestKinds) {
        if (digest.plan.digests.has(kind)) {
            contents.digests[static_cast<std::size_t>(kind)] =
                digest.digests[static_cast<std::size_t>(kind)];
        }
    }
    return contents;
}

// Fills the detectors' part of `digest`, planned already, from `contents`, as digestContent
// would from the bytes; false when they lack something the plan asks for.
bool fillContents(const digeststore::StoredContents& contents, FileDigest& digest) {
    const DetectorPlan& plan = digest.plan;
    if (plan.searchPatterns) {
        if (!contents.patternsSearched) {
            return false;
        }
        if (contents.virusRow) {
            digest.virusRow = *contents.virusRow;
        }
    }
    // A pattern hit needs the checksum even when the plan does not ask for one, so a stored hit
    // without its checksum counts as incomplete.
    if (plan.checksum || digest.virusRow) {
        if (!contents.crc) {
            return false;
        }
        digest.crc = contents.crc;
    }
    for (const auto kind : platform::AllDigestKinds) {
        if (plan.digests.has(kind)) {
            const auto& value = contents.digests[static_cast<std::size_t>(kind)];
            if (!value) {
                return false;
            }
            digest.digests[static_cast<std::size_t>(kind)] = *value;
        }
    }
    digest.readable = plan.any();
    return true;
}

std::optional<ArchiveDigest> archiveFrom(const digeststore::StoredArchive& stored,
                                         const signatures::HashSignatures& hashes) {
    ArchiveDigest archive;
    archive.examined = stored.examined;
    archive.members.reserve(stored.members.size());
    for (const auto& member : stored.members) {
        // storedOf writes 0 for a member of unknown length, and such a member turns the whole
        // archive down rather than being left out.
        if (member.names.empty() || member.length == 0) {
            return std::nullopt;
        }
        MemberDigest found{member.names, {}};
        found.digest.length = member.length;
        // The plan is made anew from the member's last name, so a hash kind wanted now but not
        // stored makes the whole archive fail.
        found.digest.plan = planFor(member.names.back(), member.length, hashes);
        if (!found.digest.plan.any() || !fillContents(member.contents, found.digest)) {
            return std::nullopt;
        }
        archive.members.push_back(std::move(found));
    }
    if (const auto& stop = stored.stop) {
        archives::ArchiveOutcome outcome;
        outcome.end = stop->end;
        outcome.limit = stop->limit;
        outcome.detail = stop->detail;
        outcome.member = stop->member;
        archive.stop = ArchiveStop{stop->names, std::move(outcome)};
    }
    return archive;
}

} // namespace

std::uint32_t storedTablesVersion() {
    std::string rows;
    for (int row = 1; row < signatures::VirusTableSlots; ++row) {
        // The line feed keeps the row borders in the checksum: rows ab and c would otherwise sum
        // like a and bc.
        rows.append(signatures::virusSignatureAt(row)).push_back('\n');
    }
    const auto* bytes = reinterpret_cast<const std::byte*>(rows.data());
    // The multiplier is odd, so modulo 2^32 no two logic versions give the same product, and a new
    // version changes the result even when the rows stay the same.
    return signatures::crc32({bytes, rows.size()}) ^ (DigestLogicVersion * 0x9E3779B9U);
}

std::optional<digeststore::StoredDigest> storedOf(const FileDigest& digest, std::uint64_t plans) {
    // A file whose plan is empty may be unread and still be stored; one whose plan asks for
    // something must have been read.
    if (digest.failure || !digest.length || *digest.length == 0 ||
        (digest.plan.any() && !digest.readable)) {
        return std::nullopt;
    }
    digeststore::StoredDigest stored;
    stored.contents = contentsOf(digest);
    if (digest.archive) {
        digeststore::StoredArchive archive;
        archive.plans = plans;
        archive.examined = digest.archive->examined;
        archive.members.reserve(digest.archive->members.size());
        for (const auto& member : digest.archive->members) {
            archive.members.push_back(
                {member.names, member.digest.length.value_or(0), contentsOf(member.digest)});
        }
        if (const auto& stop = digest.archive->stop) {
            archive.stop =
                digeststore::StoredStop{stop->names, stop->outcome.end, stop->outcome.limit,
                                        stop->outcome.detail, stop->outcome.member};
        }
        stored.archive = std::move(archive);
    }
    return stored;
}

std::optional<FileDigest> digestFrom(const digeststore::StoredDigest& stored, std::string_view name,
                                     const platform::FileStamp& stamp,
                                     const signatures::HashSignatures& hashes,
                                     std::uint64_t plans) {
    FileDigest digest;
    digest.length = stamp.length;
    digest.stamp = stamp;
    digest.stored = true;
    digest.plan = planFor(name, stamp.length, hashes);
    if (!fillContents(stored.contents, digest)) {
        return std::nullopt;
    }
    if (stored.archive) {
        // Which members were kept, and whether one too large stopped it, depends on the hash
        // lists the archive was read with.
        if (stored.archive->plans != plans) {
            return std::nullopt;
        }
        auto archive = archiveFrom(*stored.archive, hashes);
        if (!archive) {
            return std::nullopt;
        }
        digest.archive = std::make_shared<const ArchiveDigest>(std::move(*archive));
    }
    return digest;
}

void StoreUse::begin(const digeststore::DigestStore& store, bool lookUp,
                     const signatures::HashSignatures& hashes, std::int64_t changeTimeFloor) {
    // m_mutex is taken before a shard's mutex here and in finish, while the other methods hold one
    // lock at a time, so the two kinds cannot deadlock.
    const std::lock_guard lock(m_mutex);
    m_store = &store;
    m_keeping = true;
    m_lookUp = lookUp && store.size() > 0; // an empty store finds nothing: no stat is spent
    m_plans = hashes.plansFingerprint();
    m_changeTimeFloor = changeTimeFloor;
    m_trust.clear(); // a device number may name another file system by now
    ++m_scan;
    for (auto& shard : m_shards) {
        const std::lock_guard shardLock(shard.mutex);
        shard.met.clear();
        shard.read.clear();
    }
    m_reads = 0;
}

void StoreUse::finish(digeststore::DigestStore& store, digeststore::Day today) {
    const std::lock_guard lock(m_mutex);
    std::vector<std::pair<std::uint64_t, digeststore::Record>> numbered;
    for (auto& shard : m_shards) {
        const std::lock_guard shardLock(shard.mutex);
        for (const auto& stamp : shard.met) {
            // The result is dropped: during the scan the store was only peeked at, and this call
            // passes it the day for each stamp that served a digest.
            store.find(stamp, today);
        }
        shard.met = {};
        std::move(shard.read.begin(), shard.read.end(), std::back_inserter(numbered));
        shard.read = {};
    }
    // Shards are emptied one after another, so numbers can arrive as 0, 2, 1 when one thread kept
    // 0 and 2 and another kept 1. Sorting restores the order across threads, which decides the
    // record that stays for a file read twice.
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<digeststore::Record> read;
    read.reserve(numbered.size());
    for (auto& [number, record] : numbered) {
        read.push_back(std::move(record));
    }
    store.insertAll(std::move(read), m_changeTimeFloor, today);
    m_store = nullptr;
    m_keeping = false;
    m_lookUp = false;
}

std::optional<bool> StoreUse::trusts(std::uint64_t device) {
    const std::lock_guard lock(m_mutex);
    const auto known = std::find_if(m_trust.begin(), m_trust.end(),
                                    [device](const auto& entry) { return entry.first == device; });
    return known != m_trust.end() ? std::optional(known->second) : std::nullopt;
}

// The first answer for a device stays for the scan: two threads that both found it unknown may
// both report, and the second adds nothing.
void StoreUse::noteTrust(std::uint64_t device, bool trusted) {
    const std::lock_guard lock(m_mutex);
    const auto known = std::find_if(m_trust.begin(), m_trust.end(),
                                    [device](const auto& entry) { return entry.first == device; });
    if (known == m_trust.end()) {
        m_trust.emplace_back(device, trusted);
    }
}

std::optional<FileDigest> StoreUse::find(const platform::FileStamp& stamp, std::string_view name,
                                         const signatures::HashSignatures& hashes) {
    if (!m_lookUp) {
        return std::nullopt;
    }
    const auto stored = m_store->peek(stamp);
    if (!stored) {
        return std::nullopt;
    }
    auto digest = digestFrom(*stored, name, stamp, hashes, m_plans);
    // A stamp counts as met only when its digest served; a stored digest that falls short of the
    // plan is treated like no entry at all.
    if (digest) {
        Shard& shard = shardOfThisThread();
        const std::lock_guard lock(shard.mutex);
        shard.met.push_back(stamp);
    }
    return digest;
}

void StoreUse::keep(const FileDigest& digest) {
    // A zero inode or change time identifies no version of a file, and a change time at or past
    // the floor is too recent to be kept.
    if (!m_keeping || digest.stamp.inode == 0 || digest.stamp.changedNs == 0 ||
        digest.stamp.changedNs >= m_changeTimeFloor) {
        return;
    }
    const auto stored = storedOf(digest, m_plans);
    if (!stored) {
        return;
    }
    auto record = digeststore::recordOf(digest.stamp, *stored, 0);
    // Relaxed order is enough: fetch_add gives each number once whatever the order of other
    // memory, and the shard's mutex guards the record itself.
    const std::uint64_t number = m_reads.fetch_add(1, std::memory_order_relaxed);
    Shard& shard = shardOfThisThread();
    const std::lock_guard lock(shard.mutex);
    shard.read.emplace_back(number, std::move(record));
}

StoreUse::Shard& StoreUse::shardOfThisThread() {
    // Threads numbered as they first come here: a scan's readers each get a shard of their own.
    static std::atomic<std::size_t> threadsSeen{0};
    thread_local const std::size_t thread = threadsSeen.fetch_add(1, std::memory_order_relaxed);
    // The seventeenth thread, numbered 16, wraps round to shard 0, so a shard's mutex is needed
    // even though sharing is rare.
    return m_shards[thread % Shards];
}

} // namespace trelin::engine
