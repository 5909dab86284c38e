#include "archives/Bzip2Layout.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace trelin::archives {
namespace {

constexpr std::uint64_t Low48 = (std::uint64_t{1} << 48) - 1;

// The bits of bytes, first bit the most significant, as bzip2 writes them.
class Bits {
public:
    explicit Bits(std::span<const std::byte> bytes) : m_bytes(bytes) {}

    std::uint64_t size() const { return std::uint64_t{m_bytes.size()} * 8; }

    // The eight bytes from `index` as one big-endian number, zeros past the end.
    std::uint64_t word(std::size_t index) const {
        std::array<unsigned char, 8> eight{};
        std::memcpy(eight.data(), m_bytes.data() + index,
                    std::min<std::size_t>(8, m_bytes.size() - index));
        std::uint64_t value = 0;
        for (const unsigned char byte : eight) {
            value = value << 8 | byte;
        }
        return value;
    }

    // `count` (at most 56) bits from bit `at`; the caller keeps at + count within size().
    std::uint64_t read(std::uint64_t at, unsigned count) const {
        const auto shift = static_cast<unsigned>(at % 8);
        return (word(static_cast<std::size_t>(at / 8)) >> (64 - shift - count)) &
               ((std::uint64_t{1} << count) - 1);
    }

private:
    std::span<const std::byte> m_bytes;
};

// For each value of the byte `after` bytes past a magic's first byte (1 or 2), the bit offsets
// (0 to 7) in that first byte at which a block magic (bits 0-7) or an end magic (bits 8-15)
// could begin: those bytes of a magic are always whole, so two lookups pass over most bytes.
constexpr std::array<std::uint16_t, 256> byteTable(unsigned after) {
    std::array<std::uint16_t, 256> table{};
    for (unsigned shift = 0; shift < 8; ++shift) {
        const unsigned down = 48 - 8 * (after + 1) + shift;
        table[(Bzip2BlockMagic >> down) & 0xff] |= static_cast<std::uint16_t>(1u << shift);
        table[(Bzip2EndMagic >> down) & 0xff] |= static_cast<std::uint16_t>(1u << (8 + shift));
    }
    return table;
}
constexpr auto SecondByte = byteTable(1);
constexpr auto ThirdByte = byteTable(2);

struct Magic {
    std::uint64_t bit = 0;
    bool end = false;
};

// The first magic that begins at bit `from` or later and ends within the bytes.
std::optional<Magic> nextMagic(std::span<const std::byte> bytes, const Bits& bits,
                               std::uint64_t from) {
    for (auto index = static_cast<std::size_t>(from / 8); index + 2 < bytes.size(); ++index) {
        const auto candidates =
            static_cast<std::uint16_t>(SecondByte[std::to_integer<unsigned>(bytes[index + 1])] &
                                       ThirdByte[std::to_integer<unsigned>(bytes[index + 2])]);
        if (candidates == 0) {
            continue;
        }
        const std::uint64_t word = bits.word(index);
        for (unsigned shift = 0; shift < 8; ++shift) {
            const std::uint64_t at = std::uint64_t{index} * 8 + shift;
            if (at < from || at + 48 > bits.size()) {
                continue;
            }
            const std::uint64_t value = (word >> (16 - shift)) & Low48;
            if ((candidates >> shift & 1u) != 0 && value == Bzip2BlockMagic) {
                return Magic{at, false};
            }
            if ((candidates >> (8 + shift) & 1u) != 0 && value == Bzip2EndMagic) {
                return Magic{at, true};
            }
        }
    }
    return std::nullopt;
}

bool isHeader(std::span<const std::byte> bytes, std::size_t at) {
    return bytes.size() - at >= 4 && bytes[at] == std::byte{'B'} &&
           bytes[at + 1] == std::byte{'Z'} && bytes[at + 2] == std::byte{'h'} &&
           bytes[at + 3] >= std::byte{'1'} && bytes[at + 3] <= std::byte{'9'};
}

} // namespace

std::optional<Bzip2Layout> bzip2Layout(std::span<const std::byte> bytes) {
    const Bits bits(bytes);
    Bzip2Layout layout;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (!isHeader(bytes, at)) {
            return std::nullopt;
        }
        const char level = static_cast<char>(bytes[at + 3]);
        std::uint64_t bit = (std::uint64_t{at} + 4) * 8;
        std::uint32_t combined = 0;
        bool first = true;
        for (;;) {
            if (bit + 80 > bits.size()) {
                return std::nullopt;
            }
            const std::uint64_t magic = bits.read(bit, 48);
            const auto crc = static_cast<std::uint32_t>(bits.read(bit + 48, 32));
            if (magic == Bzip2EndMagic) {
                if (first || crc != combined) {
                    return std::nullopt;
                }
                layout.blocks.back().lastOfStream = true;
                at = static_cast<std::size_t>((bit + 80 + 7) / 8);
                break;
            }
            if (magic != Bzip2BlockMagic || layout.blocks.size() == Bzip2LayoutMostBlocks) {
                return std::nullopt;
            }
            const auto next = nextMagic(bytes, bits, bit + 80);
            if (!next) {
                return std::nullopt;
            }
            layout.blocks.push_back(Bzip2Block{bit, next->bit, crc, level, first, false});
            combined = ((combined << 1) | (combined >> 31)) ^ crc;
            first = false;
            bit = next->bit;
        }
    }
    if (layout.blocks.empty()) {
        return std::nullopt;
    }
    return layout;
}

} // namespace trelin::archives
