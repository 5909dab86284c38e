#include "archives/Bzip2Decoding.h"

#include "archives/Bzip2Layout.h"
#include "archives/Bzlib.h"

#include <algorithm>
#include <climits>

namespace trelin::archives {
namespace {

// Appends bits, first bit the most significant, as bzip2 writes them.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::byte>& into) : m_into(into) {}

    void put(std::uint64_t value, unsigned count) {
        while (count > 0) {
            const unsigned take = std::min(count, 8u - m_filled);
            const auto bits = static_cast<unsigned>((value >> (count - take)) & ((1u << take) - 1));
            m_current = static_cast<unsigned>(m_current << take) | bits;
            m_filled += take;
            count -= take;
            if (m_filled == 8) {
                m_into.push_back(static_cast<std::byte>(m_current));
                m_current = 0;
                m_filled = 0;
            }
        }
    }

    // The bits [from, to) of packed, whole bytes shifted into place; the writer is at a byte's
    // start (after a stream's header of four bytes).
    void copy(std::span<const std::byte> packed, std::uint64_t from, std::uint64_t to) {
        const auto shift = static_cast<unsigned>(from % 8);
        for (auto index = static_cast<std::size_t>(from / 8); to - from >= 8; ++index, from += 8) {
            unsigned byte = std::to_integer<unsigned>(packed[index]) << shift;
            if (shift != 0) {
                byte |= std::to_integer<unsigned>(packed[index + 1]) >> (8 - shift);
            }
            m_into.push_back(static_cast<std::byte>(byte & 0xffu));
        }
        for (; from < to; ++from) {
            const auto byte = std::to_integer<unsigned>(packed[static_cast<std::size_t>(from / 8)]);
            put((byte >> (7 - from % 8)) & 1u, 1);
        }
    }

    void flush() {
        if (m_filled != 0) {
            put(0, 8 - m_filled);
        }
    }

private:
    std::vector<std::byte>& m_into;
    unsigned m_current = 0;
    unsigned m_filled = 0;
};

char* bytesOf(std::byte* data) {
    return reinterpret_cast<char*>(data);
}
char* bytesOf(const std::byte* data) {
    // libbz2 never writes through next_in.
    return const_cast<char*>(reinterpret_cast<const char*>(data));
}

unsigned int room(std::size_t bytes) {
    return static_cast<unsigned int>(std::min<std::size_t>(bytes, UINT_MAX));
}

} // namespace

BlockDecoding decodeBzip2Block(std::span<const std::byte> packed, const Bzip2Block& block,
                               std::size_t most, std::vector<std::byte>& into) {
    // The block as a stream of its own: a header, its bits, the end with the block's checksum as
    // the stream's (the combination of one checksum is that checksum).
    std::vector<std::byte> stream;
    stream.reserve(static_cast<std::size_t>((block.endBit - block.startBit) / 8 + 16));
    BitWriter writer(stream);
    writer.put('B', 8);
    writer.put('Z', 8);
    writer.put('h', 8);
    writer.put(static_cast<unsigned char>(block.level), 8);
    writer.copy(packed, block.startBit, block.endBit);
    writer.put(Bzip2EndMagic, 48);
    writer.put(block.crc, 32);
    writer.flush();

    bz_stream bz{};
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) {
        return BlockDecoding::Failed;
    }
    into.resize(std::min<std::size_t>(most, 1024 * 1024) + 1);
    bz.next_in = bytesOf(stream.data());
    bz.avail_in = room(stream.size());
    std::size_t filled = 0;
    BlockDecoding result = BlockDecoding::Failed;
    for (;;) {
        bz.next_out = bytesOf(into.data() + filled);
        bz.avail_out = room(into.size() - filled);
        const unsigned int before = bz.avail_out;
        const int status = BZ2_bzDecompress(&bz);
        filled += before - bz.avail_out;
        if (filled > most) {
            result = BlockDecoding::TooLarge;
            break;
        }
        if (status == BZ_STREAM_END) {
            // Every bit used: the block ended exactly where the next magic begins.
            result = bz.avail_in == 0 ? BlockDecoding::Whole : BlockDecoding::Failed;
            break;
        }
        if (status != BZ_OK || (bz.avail_in == 0 && before == bz.avail_out)) {
            break; // damaged, or the stream cut short
        }
        if (filled == into.size()) {
            into.resize(std::min(most + 1, into.size() * 2));
        }
    }
    BZ2_bzDecompressEnd(&bz);
    into.resize(result == BlockDecoding::Whole ? filled : 0);
    return result;
}

struct Bzip2Serial::Stream {
    bz_stream bz{};
    bool open = false;
    ~Stream() {
        if (open) {
            BZ2_bzDecompressEnd(&bz);
        }
    }
};

Bzip2Serial::Bzip2Serial(std::span<const std::byte> packed)
    : m_packed(packed), m_stream(std::make_unique<Stream>()), m_piece(Bzip2PieceBytes) {}

Bzip2Serial::~Bzip2Serial() = default;

bool Bzip2Serial::begin() {
    // Another stream follows where at least 14 bytes are left that begin with a header and the
    // magic of a block or of an end, as libarchive has it.
    static constexpr unsigned char Block[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
    static constexpr unsigned char End[] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};
    const auto rest = m_packed.subspan(static_cast<std::size_t>(m_packedRead));
    const auto is = [&](std::size_t at, unsigned char c) { return rest[at] == std::byte{c}; };
    if (rest.size() < 14 || !is(0, 'B') || !is(1, 'Z') || !is(2, 'h') || rest[3] < std::byte{'1'} ||
        rest[3] > std::byte{'9'}) {
        return false;
    }
    bool block = true;
    bool end = true;
    for (std::size_t i = 0; i < 6; ++i) {
        block = block && is(4 + i, Block[i]);
        end = end && is(4 + i, End[i]);
    }
    if (!block && !end) {
        return false;
    }
    m_stream = std::make_unique<Stream>();
    if (BZ2_bzDecompressInit(&m_stream->bz, 0, 0) != BZ_OK) {
        m_failed = true;
        return false;
    }
    m_stream->open = true;
    return true;
}

std::optional<std::span<const std::byte>> Bzip2Serial::next() {
    if (m_failed) {
        return std::nullopt;
    }
    // A piece is filled on across the end of a stream into the next, as libarchive fills its
    // own: the grid runs from the first stream's first byte.
    std::size_t filled = 0;
    while (!m_ended && filled < m_piece.size()) {
        if (!m_stream->open && !begin()) {
            if (m_failed || m_packedRead == 0) {
                m_failed = true; // not even one stream
                return std::nullopt;
            }
            m_ended = true;
            break;
        }
        bz_stream& bz = m_stream->bz;
        const auto at = static_cast<std::size_t>(m_packedRead);
        bz.next_in = bytesOf(m_packed.data() + at);
        bz.avail_in = room(m_packed.size() - at);
        bz.next_out = bytesOf(m_piece.data() + filled);
        bz.avail_out = room(m_piece.size() - filled);
        const unsigned int given = bz.avail_in;
        const unsigned int before = bz.avail_out;
        const int status = BZ2_bzDecompress(&bz);
        m_packedRead += given - bz.avail_in;
        filled += before - bz.avail_out;
        if (status == BZ_STREAM_END) {
            BZ2_bzDecompressEnd(&bz);
            m_stream->open = false;
            continue;
        }
        if (status != BZ_OK || (bz.avail_in == 0 && before == bz.avail_out)) {
            m_failed = true; // damaged, or cut short
            return std::nullopt;
        }
    }
    return std::span<const std::byte>(m_piece.data(), filled);
}

} // namespace trelin::archives
