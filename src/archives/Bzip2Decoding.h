#pragma once

#include "archives/Bzip2Layout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace trelin::archives {

// The pieces bzip2 streams are handed out in: a piece ends on this grid, counted from the first
// stream's first byte, but at the very end, as libarchive's own bzip2 reading hands out its
// output, so a damaged block loses the same bytes before it either way.
constexpr std::size_t Bzip2PieceBytes = 64 * 1024;

enum class BlockDecoding : std::uint8_t {
    Whole,    // every byte, checked against the block's checksum
    TooLarge, // more than the most asked for
    Failed,   // damaged, or not a whole block (a magic met by chance inside a block's bits)
};

// Decodes one block of a layout alone with libbz2, as a stream of that one block, into `into`
// (at most `most` bytes). Safe to call on several threads at once.
BlockDecoding decodeBzip2Block(std::span<const std::byte> packed, const Bzip2Block& block,
                               std::size_t most, std::vector<std::byte>& into);

// libbz2 on one thread over streams back to back, handing out its output in pieces of the grid;
// after a stream's end it goes on only where another stream begins (as libarchive decides it)
// and ignores whatever else follows.
class Bzip2Serial {
public:
    explicit Bzip2Serial(std::span<const std::byte> packed);
    Bzip2Serial(const Bzip2Serial&) = delete;
    Bzip2Serial& operator=(const Bzip2Serial&) = delete;
    ~Bzip2Serial();

    // The next piece: empty at the end, nothing when the stream is damaged or cut short.
    std::optional<std::span<const std::byte>> next();
    // The packed bytes libbz2 has taken in.
    std::uint64_t packedRead() const { return m_packedRead; }

private:
    struct Stream;
    bool begin();

    std::span<const std::byte> m_packed;
    std::unique_ptr<Stream> m_stream;
    std::vector<std::byte> m_piece;
    std::uint64_t m_packedRead = 0;
    bool m_failed = false;
    bool m_ended = false;
};

} // namespace trelin::archives
