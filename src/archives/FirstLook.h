#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace trelin::archives {

enum class ArchiveKind : std::uint8_t {
    None, // no archive by its first bytes
    Zip,
    SevenZip,
    Rar,
    Cab,
    Tar,
    Compressed, // a gzip, bzip2, xz or zstd stream: a compressed tar, or one file on its own
};

// How many first bytes firstLook needs to tell every kind (a tar's magic lies at 257).
inline constexpr std::size_t FirstLookBytes = 512;

// What the first bytes of a file say it is, by content alone, never by its name: the magic
// numbers of the formats the reader knows. Costs nothing but a few comparisons, so a plain file
// is told apart before libarchive does any work. A self-extracting program (an archive behind
// an executable) is not looked for.
ArchiveKind firstLook(std::span<const std::byte> head);

} // namespace trelin::archives
