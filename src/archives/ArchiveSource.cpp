/*
 * Serves the packed bytes of a file or a memory range in pieces, keeping its own position and a
 * count of what was handed out. For a file without reads at offsets, head() consumes the first
 * bytes and read() gives them back before going on, so head() has to come before the first read().
 * Files with offsets are read at m_position, and seek() only changes that number.
 */
#include "archives/ArchiveSource.h"

#include "archives/FirstLook.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace trelin::archives {

ArchiveSource::ArchiveSource(platform::InputFile& file) : m_file(&file) {}

ArchiveSource::ArchiveSource(std::span<const std::byte> bytes) : m_bytes(bytes) {}

std::optional<std::span<const std::byte>> ArchiveSource::head() {
    if (m_bytes) {
        return m_bytes->first(std::min(m_bytes->size(), FirstLookBytes));
    }
    if (!m_headRead) {
        m_head.resize(FirstLookBytes);
        std::size_t filled = 0;
        // A read may return less than asked, so it repeats until the head is full or the file
        // ends.
        while (filled < m_head.size()) {
            const auto got = canSeek() ? m_file->readAt(filled, std::span(m_head).subspan(filled))
                                       : m_file->read(std::span(m_head).subspan(filled));
            if (!got) {
                // m_headRead stays false, so a failed look is not kept as an empty head.
                m_failed = true;
                return std::nullopt;
            }
            if (*got == 0) {
                break;
            }
            filled += *got;
        }
        m_head.resize(filled);
        m_headRead = true;
    }
    return std::span<const std::byte>(m_head);
}

// For file sources only: m_file is null for one in memory.
bool ArchiveSource::readWhole(std::vector<std::byte>& into) {
    into.resize(static_cast<std::size_t>(size()));
    std::size_t filled = 0;
    while (filled < into.size()) {
        const auto got = m_file->readAt(filled, std::span(into).subspan(filled));
        if (!got || *got == 0) {
            // A read error, or a file that shrank: as the reading through libarchive would meet it.
            m_failed = !got.has_value();
            into.resize(filled);
            return false;
        }
        filled += *got;
    }
    return true;
}

std::optional<std::span<const std::byte>> ArchiveSource::read() {
    std::span<const std::byte> piece;
    if (m_bytes) {
        if (m_position < m_bytes->size()) {
            piece = m_bytes->subspan(static_cast<std::size_t>(m_position));
            // A view into the caller's bytes, not a copy.
            piece = piece.first(std::min(piece.size(), PieceBytes));
        }
    } else if (!canSeek() && m_position < m_head.size()) {
        // A file read straight on: its first bytes were taken for the first look.
        piece = std::span<const std::byte>(m_head).subspan(static_cast<std::size_t>(m_position));
    } else {
        if (!m_piece) {
            m_piece = std::make_unique<std::byte[]>(PieceBytes);
        }
        // One buffer serves all pieces of a file, so a piece is valid only until the next read().
        const std::span<std::byte> room(m_piece.get(), PieceBytes);
        const auto got = canSeek() ? m_file->readAt(m_position, room) : m_file->read(room);
        if (!got) {
            m_failed = true;
            return std::nullopt;
        }
        piece = room.first(*got);
    }
    m_position += piece.size();
    m_handedOut += piece.size();
    return piece;
}

std::optional<std::uint64_t> ArchiveSource::seek(std::int64_t offset, int whence) {
    if (!canSeek()) {
        return std::nullopt;
    }
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<std::int64_t>(m_position);
    } else if (whence == SEEK_END) {
        base = static_cast<std::int64_t>(size());
    } else if (whence != SEEK_SET) {
        return std::nullopt;
    }
    // Refuses a sum that would overflow or fall before the start, such as -101 from position 100,
    // and leaves the position as it was. A position past the end is allowed; a memory source then
    // reads as ended.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) ||
        base + offset < 0) {
        return std::nullopt;
    }
    m_position = static_cast<std::uint64_t>(base + offset);
    return m_position;
}

} // namespace trelin::archives
