#pragma once

#include "digeststore/StoreRecord.h"
#include "digeststore/StoredDigest.h"
#include "platform/FileStamp.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace trelin::digeststore {

// How long an entry whose file no scan meets is kept: its file is taken to be gone after.
inline constexpr Day KeptUnseenDays = 30;

// The digests of the files scans have read, by the version of the file they were read from
// (its whole stamp): a scan that meets the same version again needs not read it. The store
// holds what was read with one version of the built-in tables; a store of other tables holds
// nothing for this program. One thread uses it at a time.
class DigestStore {
public:
    explicit DigestStore(std::uint32_t tablesVersion = 0) : m_tablesVersion(tablesVersion) {}
    // Over records sorted strictly by device and inode, as the store's file holds them.
    DigestStore(std::uint32_t tablesVersion, std::vector<Record> sorted)
        : m_tablesVersion(tablesVersion), m_sorted(std::move(sorted)) {}

    std::uint32_t tablesVersion() const { return m_tablesVersion; }
    std::size_t size() const { return m_sorted.size() + m_added.size(); }

    // The digest of exactly the version `stamp` of a file: nothing when the store holds none for
    // the file, or one of another version (any field of the stamp differs). A digest found
    // counts as the file met on `today`, which keeps its entry from ageing.
    std::optional<StoredDigest> find(const platform::FileStamp& stamp, Day today);
    // The same without meeting it.
    std::optional<StoredDigest> peek(const platform::FileStamp& stamp) const;

    // Keeps what the read of the version `stamp` of a file gave, in place of whatever the store
    // held for that file. Refused (false, nothing kept) for a stamp that may not tell a later
    // change: one without an inode or a change time, or whose change time is not older than
    // `changeTimeFloor`, taken when the scan began (platform::changeTimeFloorNow), since a file
    // changed again within its change time's tick keeps its stamp.
    bool insert(const platform::FileStamp& stamp, const StoredDigest& digest,
                std::int64_t changeTimeFloor, Day today);
    // The same for the records (recordOf) a scan collected, at once: sorted and merged into
    // the table instead of found one by one. Of records of the same file, the last is kept.
    void insertAll(std::vector<Record> records, std::int64_t changeTimeFloor, Day today);

    // Drops the entries whose file no scan has met for more than KeptUnseenDays before `today`.
    void dropUnseen(Day today);

    // Whether anything was kept, met on a new day or dropped since the store was read or saved.
    bool changed() const { return m_changed; }

    // Puts into `into` (the store on disk as read again) what this store kept or met since it
    // was read, so that what another process saved meanwhile stays: for a file both hold in
    // the same version, the fields of both and the later day it was met; in different versions,
    // the one of the later change time.
    void mergeInto(DigestStore& into) const;

    // Every record, sorted by device and inode.
    const std::vector<Record>& records();

    // After a save: what is held is what the store's file holds.
    void markSaved();

private:
    // The record of the file `identity`, where it is held; nothing when none.
    Record* locate(const platform::FileIdentity& identity);
    const Record* locate(const platform::FileIdentity& identity) const;
    // Keeps `record` as the file's, replacing the one held.
    void put(Record record);

    struct IdentityHash {
        std::size_t operator()(const platform::FileIdentity& identity) const;
    };

    std::uint32_t m_tablesVersion;
    std::vector<Record> m_sorted; // as read, and merged with the additions at each records()
    // Files not in m_sorted, as a scan adds them: a vector, found by identity through the map.
    std::vector<Record> m_added;
    std::unordered_map<platform::FileIdentity, std::size_t, IdentityHash> m_addedAt;
    bool m_changed = false;
};

} // namespace trelin::digeststore
