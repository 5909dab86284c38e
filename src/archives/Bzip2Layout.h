#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace trelin::archives {

// The 48-bit magics bzip2 writes before each block and after a stream's last one.
inline constexpr std::uint64_t Bzip2BlockMagic = 0x314159265359;
inline constexpr std::uint64_t Bzip2EndMagic = 0x177245385090;

// One compressed block of a bzip2 stream: its bits from its 48-bit magic to the next magic
// (of a block or of the stream's end), and the checksum its header stores.
struct Bzip2Block {
    std::uint64_t startBit = 0;
    std::uint64_t endBit = 0;
    std::uint32_t crc = 0;
    char level = '9'; // the stream's block size, as its header writes it
    bool firstOfStream = false;
    bool lastOfStream = false;
};

// Where the blocks of one or more bzip2 streams lie, found by their magics at any bit offset.
struct Bzip2Layout {
    std::vector<Bzip2Block> blocks;
};

// Bounds the layout's size, whatever an input crafted with magics everywhere holds.
constexpr std::size_t Bzip2LayoutMostBlocks = 16384;

// The layout of bytes that are nothing but whole bzip2 streams back to back, each of at least
// one block, whose stored block checksums combine to the one its end stores; nothing for
// anything else (trailing bytes, a stream cut short, a combined checksum that differs, more
// than Bzip2LayoutMostBlocks blocks). A magic may also occur by chance inside a block's bits:
// the layout then splits that block, and only decoding the pieces tells.
std::optional<Bzip2Layout> bzip2Layout(std::span<const std::byte> bytes);

} // namespace trelin::archives
