#pragma once

#include "archives/Bzip2Decoding.h"
#include "archives/Bzip2Layout.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace trelin::archives {

// Decodes bzip2 streams of several blocks on helper threads, each block alone (blocks are
// independent), and hands the output out in order, as Bzip2Serial would: the same bytes in
// pieces that end on the same grid, a piece only once every block it holds was checked against
// its checksum (and the stream's combined checksum is the layout's). Anything a block alone does
// not decode (damage, a magic met by chance inside a block, a block larger than the room a
// helper may use) hands the rest over to Bzip2Serial, which decodes again from the start and
// passes over what was handed out: what one thread makes of such a stream is what this makes.
// At most 2 x threads blocks are decoded ahead, each of at most blockBytes; the reading thread
// is one of the threads, decoding a block nobody has taken rather than wait.
class ParallelBzip2 {
public:
    // The bytes must outlive the decoder. Throws what starting a thread throws.
    ParallelBzip2(std::span<const std::byte> packed, Bzip2Layout layout, unsigned threads,
                  std::size_t blockBytes);
    ParallelBzip2(const ParallelBzip2&) = delete;
    ParallelBzip2& operator=(const ParallelBzip2&) = delete;
    ~ParallelBzip2();

    // The next piece, valid until the next call: empty at the end, nothing when damaged.
    std::optional<std::span<const std::byte>> read();
    // The packed bytes behind what was handed out.
    std::uint64_t packedRead() const;
    // Whether a block had to be decoded again on one thread.
    bool decodedSerially() const { return m_serial != nullptr; }

private:
    struct Slot {
        std::size_t block = 0;
        bool ready = false;
        BlockDecoding decoding = BlockDecoding::Failed;
        std::vector<std::byte> bytes;
    };

    bool claimable() const;
    void decodeNext(std::unique_lock<std::mutex>& lock);
    void work();
    void stopHelpers();
    std::optional<std::span<const std::byte>> readSerially();

    std::span<const std::byte> m_packed;
    Bzip2Layout m_layout;
    std::size_t m_blockBytes;

    std::mutex m_mutex;
    std::condition_variable m_ready; // a slot was filled
    std::condition_variable m_room;  // a slot was freed, or the helpers are to stop
    std::vector<Slot> m_slots;
    std::size_t m_claimed = 0;    // the next block a helper takes
    std::size_t m_firstInUse = 0; // the oldest block whose slot is not free
    bool m_stopping = false;
    std::vector<std::thread> m_helpers;

    // The reader's side, on its thread only.
    std::size_t m_next = 0;
    std::uint64_t m_gridHanded = 0;    // a multiple of Bzip2PieceBytes, but at the very end
    std::vector<std::byte> m_carry[2]; // checked bytes past the grid, not yet handed out
    unsigned m_carryIndex = 0;
    std::span<const std::byte> m_pending[2];
    unsigned m_pendingCount = 0;
    unsigned m_pendingTaken = 0;
    std::uint64_t m_handed = 0;
    std::uint64_t m_packedHanded = 0;
    std::unique_ptr<Bzip2Serial> m_serial;
};

} // namespace trelin::archives
