#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace trelin::archives {

// The packed bytes libarchive reads: an open file (never opened again by its path) or bytes in
// memory. Its first bytes are read once, for the first look, and served again to libarchive,
// so a file that cannot jump back (no readAt) still loses none. It counts every byte it hands
// out, the measure of the unpacked-to-packed ratio.
class ArchiveSource {
public:
    explicit ArchiveSource(platform::InputFile& file);
    explicit ArchiveSource(std::span<const std::byte> bytes);

    // The first bytes (at most FirstLookBytes; fewer in a shorter file); nothing when the file
    // could not be read.
    std::optional<std::span<const std::byte>> head();

    // The next piece from the current position: empty at the end, nothing on a read error.
    std::optional<std::span<const std::byte>> read();
    // Whether seek and skip work (memory, or a file with readAt).
    bool canSeek() const { return m_bytes || m_file->readsAtOffsets(); }
    // Moves the position as lseek would; nothing when it cannot.
    std::optional<std::uint64_t> seek(std::int64_t offset, int whence);
    std::uint64_t size() const { return m_bytes ? m_bytes->size() : m_file->length(); }
    // The bytes of a source in memory; nothing for a file.
    std::optional<std::span<const std::byte>> memory() const { return m_bytes; }
    // Every byte of a file that can be read at any offset, into `into` (which holds size()
    // bytes after), without moving the position or counting them as handed out.
    bool readWhole(std::vector<std::byte>& into);
    std::uint64_t handedOut() const { return m_handedOut; }
    // Whether a read of the file failed: the storage's fault, not the archive's.
    bool failed() const { return m_failed; }

private:
    static constexpr std::size_t PieceBytes = 128 * 1024;

    platform::InputFile* m_file = nullptr;
    std::optional<std::span<const std::byte>> m_bytes;
    std::vector<std::byte> m_head;
    bool m_headRead = false;
    std::unique_ptr<std::byte[]> m_piece;
    std::uint64_t m_position = 0;
    std::uint64_t m_handedOut = 0;
    bool m_failed = false;
};

} // namespace trelin::archives
