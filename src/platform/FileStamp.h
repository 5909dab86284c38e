#pragma once

#include <cstdint>

namespace trelin::platform {

// Which file an entry is: the same identity means the same file, whatever its name or content.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0; // never 0 for a real file, so a default identity matches nothing
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Identifies one version of a file on disk: any replacement or change gives another stamp.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t length = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0; // 0 where the system did not say
    friend bool operator==(const FileStamp&, const FileStamp&) = default;

    FileIdentity identity() const { return {device, inode}; }
};

// Whether `now` is still the version `seen` of the same file: the same identity, length and
// modification time, and the same change time where both say one. A default stamp matches
// nothing.
inline bool sameVersion(const FileStamp& seen, const FileStamp& now) {
    return seen.inode != 0 && seen.identity() == now.identity() && seen.length == now.length &&
           seen.modifiedNs == now.modifiedNs &&
           (seen.changedNs == 0 || now.changedNs == 0 || seen.changedNs == now.changedNs);
}

} // namespace trelin::platform
