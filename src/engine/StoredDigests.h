#pragma once

#include "digeststore/DigestStore.h"
#include "engine/FileDigest.h"
#include "platform/FileStamp.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace trelin::engine {

// The version of what the store's digests were read with: the built-in pattern table's rows and
// the way the digester reads a file (DigestLogicVersion). A store of another version holds
// nothing for this program.
std::uint32_t storedTablesVersion();

// What the read of a file gave, as the store keeps it (what decided its members' plans:
// `plans`, HashSignatures::plansFingerprint). Nothing for a digest that tells nothing to keep:
// an empty file, one that failed, one not read.
std::optional<digeststore::StoredDigest> storedOf(const FileDigest& digest, std::uint64_t plans);

// The digest of the file `name` of the version `stamp` that the stored one gives, planned as
// now with `hashes` (of fingerprint `plans`); nothing unless it holds everything that plan and
// the plans of its members ask for, as a read would take it.
std::optional<FileDigest> digestFrom(const digeststore::StoredDigest& stored, std::string_view name,
                                     const platform::FileStamp& stamp,
                                     const signatures::HashSignatures& hashes, std::uint64_t plans);

// The digest store as one scan uses it, from every digester's thread: the store itself is only
// read while the scan runs; the entries met and the digests read are collected, in shards that
// threads seldom share, and given to the store once the scan is over, on the walk's thread.
class StoreUse {
public:
    // For the scan that begins: files looked up in `store` (unless `lookUp` is false: then
    // every file is read, and what is read refreshes the store), digests kept of those whose
    // change time is older than `changeTimeFloor`. The digesters are idle.
    void begin(const digeststore::DigestStore& store, bool lookUp,
               const signatures::HashSignatures& hashes, std::int64_t changeTimeFloor);
    // Gives the store what the scan met and read, and stops using it. The digesters are idle.
    void finish(digeststore::DigestStore& store, digeststore::Day today);

    // Which scan this is: a digester's own memory of a device's trust holds for one scan.
    std::uint64_t scan() const { return m_scan; }
    // Whether a scan keeps its digests, and whether it looks files up.
    bool keeping() const { return m_keeping; }
    bool lookingUp() const { return m_lookUp; }

    // Whether the file system of `device` keeps identities to trust; nothing until told.
    std::optional<bool> trusts(std::uint64_t device);
    // Tells it, as a folder of that device says (OpenFolder::keepsTrustedIdentities).
    void noteTrust(std::uint64_t device, bool trusted);

    // The stored digest of exactly the version `stamp` of the file `name` (on a device whose
    // identities are trusted), when it covers the file's plan now.
    std::optional<FileDigest> find(const platform::FileStamp& stamp, std::string_view name,
                                   const signatures::HashSignatures& hashes);
    // Keeps what a read gave of a file whose identity is trusted, when its change time is old
    // enough.
    void keep(const FileDigest& digest);

private:
    const digeststore::DigestStore* m_store = nullptr;
    std::uint64_t m_scan = 0;
    bool m_keeping = false;
    bool m_lookUp = false;
    std::uint64_t m_plans = 0;
    std::int64_t m_changeTimeFloor = 0;

    std::mutex m_mutex;                                  // guards m_trust
    std::vector<std::pair<std::uint64_t, bool>> m_trust; // by device: few, searched in turn

    // What the digesters collect, each into the shard of its thread: one lock for all of them
    // would be taken at every file by every reader.
    struct Shard {
        std::mutex mutex; // guards the two below
        std::vector<platform::FileStamp> met;
        // Each with the order it was read in: the store keeps the last read of a file.
        std::vector<std::pair<std::uint64_t, digeststore::Record>> read;
    };
    static constexpr std::size_t Shards = 16;
    Shard& shardOfThisThread();
    std::array<Shard, Shards> m_shards;
    std::atomic<std::uint64_t> m_reads{0};
};

} // namespace trelin::engine
