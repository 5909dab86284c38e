#pragma once

#include <cstddef>
#include <cstdint>

namespace trelin::archives {

// What reading one archive may cost, with every archive opened inside it counted in the same
// budget (ArchiveReader::openInner), so archives nested in archives cannot multiply it.
struct ArchiveLimits {
    // Member headers read, at every level together; the one past it stops the reading.
    std::uint64_t members = 10'000;
    // Bytes unpacked, at every level together (an inner archive's bytes are unpacked again when
    // it is read, and that work counts too). Data passed over by next() counts: skipping a
    // member of a compressed stream means unpacking it.
    std::uint64_t totalBytes = std::uint64_t{1} << 30;
    // Unpacked bytes per packed byte read from one archive's own source, checked once it has
    // unpacked ratioFreeBytes: small archives of text legitimately pack far better.
    std::uint64_t ratio = 100;
    std::uint64_t ratioFreeBytes = std::uint64_t{4} << 20;
    // The most a member read whole (readContent) may hold, and so the largest buffer the reader
    // ever asks for; a larger member is left to be read in pieces or passed over. A bzip2
    // stream decoded a block a thread is held whole only up to this size, and its blocks
    // decoded ahead share this much room.
    std::uint64_t memberBytes = std::uint64_t{64} << 20;
    // Levels of archives: the outermost is level 1, so 3 reads an archive in an archive in an
    // archive and refuses to open the next one down.
    unsigned depth = 3;
    // A member's name is report text only: a longer one is cut to this many bytes.
    std::size_t nameBytes = 4096;
};

} // namespace trelin::archives
