#include "engine/ReadAhead.h"

#include <limits>
#include <system_error>

namespace trelin::engine {

ReadAhead::ReadAhead(FileDigester& walkDigester) : m_digester(walkDigester) {}

ReadAhead::~ReadAhead() {
    end();
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_helper.joinable()) {
        m_helper.join();
    }
}

void ReadAhead::begin(platform::OpenFolder& folder,
                      const std::vector<platform::FolderEntry>& entries) {
    end();
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_helperBusy; });
    if (entries.size() > m_slotCount) {
        m_slots = std::make_unique<Slot[]>(entries.size());
        m_slotCount = entries.size();
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        m_slots[i].state.store(Pending, std::memory_order_relaxed);
    }
    m_folder = &folder;
    m_entries = &entries;
    m_next.store(0, std::memory_order_relaxed);
    m_walkAt.store(0, std::memory_order_relaxed);
    m_stopping.store(false, std::memory_order_relaxed);
    ++m_generation;
    if (!m_helper.joinable()) {
        try {
            m_helper = std::thread([this] {
                try {
                    helperLoop();
                } catch (...) {
                    // Without its helper the walk digests every entry itself.
                }
            });
        } catch (const std::system_error&) {
            return; // no helper: the walk digests every entry itself
        }
    }
    lock.unlock();
    m_wake.notify_one();
}

void ReadAhead::end() {
    if (m_folder == nullptr) {
        return;
    }
    std::unique_lock lock(m_mutex);
    m_stopping.store(true);
    // Wakes a helper waiting for the walk to move on.
    m_walkAt.store(std::numeric_limits<std::size_t>::max());
    m_walkAt.notify_all();
    m_idle.wait(lock, [this] { return !m_helperBusy; });
    m_folder = nullptr;
    m_entries = nullptr;
}

FileDigest ReadAhead::take(std::size_t index) {
    m_walkAt.store(index, std::memory_order_release);
    m_walkAt.notify_one();
    Slot& slot = m_slots[index];
    for (;;) {
        const auto state = slot.state.load(std::memory_order_acquire);
        if (state == Done) {
            return std::move(slot.digest);
        }
        if (state == Failed) {
            // Digested again here, so that what failed is raised on the walk's thread.
            return m_digester.digest(*m_folder, (*m_entries)[index]);
        }
        // Not done: either nobody has claimed it yet, and the walk claims it now, or the helper
        // is at it, and the walk digests a later entry meanwhile or waits.
        if (!digestNext(m_digester, false)) {
            slot.state.wait(Pending, std::memory_order_acquire);
        }
    }
}

bool ReadAhead::digestNext(FileDigester& digester, bool helper) {
    const std::size_t count = m_entries->size();
    for (;;) {
        if (helper && m_stopping.load(std::memory_order_acquire)) {
            return false;
        }
        const std::size_t walkAt = m_walkAt.load(std::memory_order_acquire);
        std::size_t next = m_next.load(std::memory_order_relaxed);
        if (next >= count) {
            return false;
        }
        if (next >= walkAt && next - walkAt >= Lookahead) {
            if (!helper) {
                return false;
            }
            m_walkAt.wait(walkAt, std::memory_order_acquire);
            continue;
        }
        if (!m_next.compare_exchange_weak(next, next + 1, std::memory_order_relaxed)) {
            continue;
        }
        Slot& slot = m_slots[next];
        try {
            slot.digest = digester.digest(*m_folder, (*m_entries)[next]);
            slot.state.store(Done, std::memory_order_release);
        } catch (...) {
            slot.state.store(Failed, std::memory_order_release);
        }
        slot.state.notify_one();
        return true;
    }
}

void ReadAhead::helperLoop() {
    FileDigester digester;
    std::uint64_t seen = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || m_generation != seen; });
        if (m_quit) {
            return;
        }
        seen = m_generation;
        if (m_stopping.load()) {
            continue; // the folder was left before the helper woke
        }
        m_helperBusy = true;
        lock.unlock();
        while (digestNext(digester, true)) {
        }
        lock.lock();
        m_helperBusy = false;
        m_idle.notify_all();
    }
}

} // namespace trelin::engine
