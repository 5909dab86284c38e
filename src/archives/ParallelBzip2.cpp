/*
 * Blocks are claimed in order under the mutex, decoded outside it into a ring of slots, and taken
 * in order by read(). That cuts the output at the piece grid, keeping the tail past the last edge
 * in a carry buffer for the next block. The first block that is not whole stops the helpers for
 * good, and from then on every read goes through the serial decoder.
 */
#include "archives/ParallelBzip2.h"

#include <algorithm>
#include <new>

namespace trelin::archives {

ParallelBzip2::ParallelBzip2(std::span<const std::byte> packed, Bzip2Layout layout,
                             unsigned threads, std::size_t blockBytes)
    : m_packed(packed), m_layout(std::move(layout)), m_blockBytes(blockBytes) {
    // The reader decodes too: one helper fewer than the threads.
    const auto helpers =
        std::max<std::size_t>(1, std::min<std::size_t>(threads, m_layout.blocks.size()) - 1);
    // Four threads and ten blocks give three helpers and eight slots.
    m_slots.resize(2 * (helpers + 1));
    m_carry[0].reserve(Bzip2PieceBytes);
    m_carry[1].reserve(Bzip2PieceBytes);
    try {
        for (std::size_t i = 0; i < helpers; ++i) {
            m_helpers.emplace_back([this] { work(); });
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, and destroying a thread not
        // yet joined would end the process.
        stopHelpers();
        throw;
    }
}

ParallelBzip2::~ParallelBzip2() {
    stopHelpers();
}

void ParallelBzip2::stopHelpers() {
    {
        // Set under the mutex, so a helper about to wait cannot miss it; released before joining,
        // as helpers need it to leave.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_room.notify_all();
    for (auto& helper : m_helpers) {
        helper.join();
    }
    m_helpers.clear();
}

bool ParallelBzip2::claimable() const {
    // Block n lives in slot n modulo the ring's size, so claiming further ahead would overwrite a
    // slot the reader still uses.
    return m_claimed < m_layout.blocks.size() && m_claimed < m_firstInUse + m_slots.size();
}

// Call with the lock held and claimable() true; it returns with the lock held again.
void ParallelBzip2::decodeNext(std::unique_lock<std::mutex>& lock) {
    const std::size_t block = m_claimed++;
    Slot& slot = m_slots[block % m_slots.size()];
    lock.unlock();
    // The slot is this thread's alone until it is marked ready: the reader has freed it.
    BlockDecoding decoding = BlockDecoding::Failed;
    // An exception leaving a helper thread would end the process.
    try {
        decoding = decodeBzip2Block(m_packed, m_layout.blocks[block], m_blockBytes, slot.bytes);
    } catch (const std::bad_alloc&) {
        slot.bytes.clear(); // Bzip2Serial decodes it again, or fails the same way
    }
    lock.lock();
    slot.block = block;
    slot.decoding = decoding;
    slot.ready = true;
    m_ready.notify_all();
}

void ParallelBzip2::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_room.wait(lock, [this] {
            return m_stopping || m_claimed == m_layout.blocks.size() || claimable();
        });
        if (m_stopping || m_claimed == m_layout.blocks.size()) {
            return;
        }
        decodeNext(lock);
    }
}

std::uint64_t ParallelBzip2::packedRead() const {
    return m_serial ? m_serial->packedRead() : m_packedHanded;
}

std::optional<std::span<const std::byte>> ParallelBzip2::read() {
    if (m_serial) {
        return readSerially();
    }
    for (;;) {
        if (m_pendingTaken < m_pendingCount) {
            const auto piece = m_pending[m_pendingTaken++];
            m_handed += piece.size();
            return piece;
        }
        m_pendingTaken = m_pendingCount = 0;
        // Freed only now, because the pieces handed out may point into the slot's bytes.
        std::unique_lock lock(m_mutex);
        // What was handed out before is no longer looked at: its slot is free.
        if (m_next > m_firstInUse) {
            m_slots[(m_next - 1) % m_slots.size()].ready = false;
            m_firstInUse = m_next;
            m_room.notify_all();
        }
        if (m_next == m_layout.blocks.size()) {
            return std::span<const std::byte>();
        }
        Slot& slot = m_slots[m_next % m_slots.size()];
        // Rather than wait, the reader decodes a block nobody has taken yet.
        while (!(slot.ready && slot.block == m_next)) {
            // The block decoded here may be a later one than m_next, so the slot is tested again
            // afterwards.
            if (claimable()) {
                decodeNext(lock);
            } else {
                m_ready.wait(lock);
            }
        }
        lock.unlock();
        // Carried bytes are not yet counted in m_handed, so the serial decoder delivers them
        // again.
        if (slot.decoding != BlockDecoding::Whole) {
            stopHelpers();
            m_serial = std::make_unique<Bzip2Serial>(m_packed);
            return readSerially();
        }
        const Bzip2Block& block = m_layout.blocks[m_next];
        std::vector<std::byte>& carry = m_carry[m_carryIndex];
        const std::span<const std::byte> bytes(slot.bytes);
        const std::uint64_t held = m_gridHanded + carry.size();
        const std::uint64_t total = held + bytes.size();
        const bool last = m_next + 1 == m_layout.blocks.size();
        // With 50000 bytes carried from offset 0 and a block of 100000, total is 150000 and edge
        // 131072: the carry and 81072 bytes go out, 18928 stay.
        const std::uint64_t edge = last ? total : total - total % Bzip2PieceBytes;
        ++m_next;
        if (edge <= held && !last) {
            // The whole block lies before the grid's next edge: it waits for the next block.
            carry.insert(carry.end(), bytes.begin(), bytes.end());
            continue;
        }
        const auto cut = static_cast<std::size_t>(edge - held);
        if (!carry.empty()) {
            m_pending[m_pendingCount++] = carry;
        }
        if (cut != 0) {
            m_pending[m_pendingCount++] = bytes.first(cut);
        }
        // The pending piece still points into the old carry, so the tail goes into the other
        // buffer.
        m_carryIndex ^= 1u;
        m_carry[m_carryIndex].assign(bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end());
        m_gridHanded = edge;
        // A block may end inside a byte, which counts as whole: bit 1001 gives 126.
        m_packedHanded = (block.endBit + 7) / 8;
    }
}

std::optional<std::span<const std::byte>> ParallelBzip2::readSerially() {
    // Passes over what was handed out already: the same bytes, decoded again.
    while (m_handed > 0) {
        const auto piece = m_serial->next();
        // An end or a failure met while passing over is the answer itself.
        if (!piece || piece->empty()) {
            return piece;
        }
        if (piece->size() > m_handed) {
            const auto rest = piece->subspan(static_cast<std::size_t>(m_handed));
            m_handed = 0;
            return rest;
        }
        m_handed -= piece->size();
    }
    return m_serial->next();
}

} // namespace trelin::archives
