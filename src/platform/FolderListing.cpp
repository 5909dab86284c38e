/*
 * Packs names into shared blocks and keeps a small record for each entry, whose offset counts
 * through all blocks as if they were one. Adding stores the bytes first and the record second;
 * sorting reorders only the records, so views handed out earlier still point at their bytes.
 * Iteration and entries() go through operator[], which rebuilds the view from the record.
 */
#include "platform/FolderListing.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace trelin::platform {

FolderListing::FolderListing(const std::vector<FolderEntry>& entries) {
    for (const auto& entry : entries) {
        add(entry.name, entry.kind);
    }
}

void FolderListing::add(std::string_view name, EntryKind kind) {
    if (name.size() > std::numeric_limits<std::uint16_t>::max()) {
        throw std::length_error("a name longer than a listing holds");
    }
    const std::size_t needed = name.size() + 1; // with its NUL
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < needed) {
        // Offsets have 32 bits, so 4294967296 / 65536 allows 65536 blocks.
        constexpr std::size_t MostBlocks =
            (std::size_t{std::numeric_limits<std::uint32_t>::max()} + 1) / BlockSize;
        if (m_blocks.size() == MostBlocks) {
            throw std::length_error("more names than a listing holds");
        }
        m_blocks.emplace_back().reserve(BlockSize); // a name fits: at most 65536 bytes
    }
    std::vector<char>& block = m_blocks.back();
    const auto offset = (m_blocks.size() - 1) * BlockSize + block.size();
    block.insert(block.end(), name.begin(), name.end());
    block.push_back('\0');
    // Comes last: if this throws, the bytes lie unused in the block and no entry refers to them.
    m_records.push_back(
        {static_cast<std::uint32_t>(offset), static_cast<std::uint16_t>(name.size()), kind});
}

std::string_view FolderListing::nameOf(const Record& record) const {
    // Offset 65541 is byte 5 of block 1; a name never spans two blocks, so one view covers it.
    const auto& block = m_blocks[record.offset / BlockSize];
    return {block.data() + record.offset % BlockSize, record.length};
}

void FolderListing::sortByName() {
    std::sort(m_records.begin(), m_records.end(),
              [this](const Record& a, const Record& b) { return nameOf(a) < nameOf(b); });
}

FolderListing::Entry FolderListing::operator[](std::size_t index) const {
    const Record& record = m_records[index];
    return {nameOf(record), record.kind};
}

std::vector<FolderEntry> FolderListing::entries() const {
    std::vector<FolderEntry> entries;
    entries.reserve(size());
    for (const Entry entry : *this) {
        entries.push_back({std::string(entry.name), entry.kind});
    }
    return entries;
}

} // namespace trelin::platform
