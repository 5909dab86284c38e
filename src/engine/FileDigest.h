#pragma once

#include "platform/FileSystem.h"
#include "signatures/PatternSet.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace trelin::engine {

// Files of at least this many bytes reach no detector (4000 KiB)...
inline constexpr std::uint64_t LargeFileLimit = 4000 * 1024;
// ...and files of at least this many bytes are not checksummed (750 KiB).
inline constexpr std::uint64_t ChecksumLimit = 750 * 1024;

// What the detectors need to know of one entry of a folder, taken from a single read of its
// content: the content itself is not kept.
struct FileDigest {
    // The length in bytes as the file system reports it; nothing for an entry that is not a
    // regular file or is gone. A regular file that cannot be opened keeps the folder's length.
    std::optional<std::uint64_t> length;
    // Whether the content was read whole. It is read only when a detector will look at it.
    bool readable = false;
    // The first built-in virus pattern, in table order, that the content holds; only searched
    // for files of type "Application" or "Screen Saver" below LargeFileLimit.
    std::optional<std::size_t> virusRow;
    // The CRC-32 of the content when it is not empty and below ChecksumLimit.
    std::optional<std::uint32_t> crc;
};

// Makes digests, one file at a time, into a buffer of its own. One thread uses it at a time.
class FileDigester {
public:
    FileDigester();

    FileDigest digest(platform::OpenFolder& folder, const platform::FolderEntry& entry);

private:
    signatures::PatternSet m_virusPatterns;
    platform::ByteBuffer m_content; // reused by every file
};

} // namespace trelin::engine
