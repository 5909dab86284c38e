#include "engine/ReadAhead.h"

#include <limits>
#include <system_error>

namespace trelin::engine {
namespace {
// The walk's position while the folder is being left: nothing more is claimed.
constexpr std::size_t Leaving = std::numeric_limits<std::size_t>::max();
} // namespace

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
    m_files.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind != platform::EntryKind::Directory) {
            m_files.push_back(i);
        }
    }
    for (auto& slot : m_slots) {
        slot.finished.store(0, std::memory_order_relaxed);
    }
    m_folder = &folder;
    m_entries = &entries;
    m_taken = 0;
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
                    // Without its helper the walk digests every file itself.
                }
            });
        } catch (const std::system_error&) {
            return; // no helper: the walk digests every file itself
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
    m_walkAt.store(Leaving);
    m_walkMoved.ring();
    m_idle.wait(lock, [this] { return !m_helperBusy; });
    m_folder = nullptr;
    m_entries = nullptr;
}

FileDigest ReadAhead::takeNext() {
    const std::size_t number = m_taken++;
    m_walkAt.store(number, std::memory_order_release);
    m_walkMoved.ring();
    Slot& slot = m_slots[number % Lookahead];
    for (;;) {
        const auto finished = slot.finished.load(std::memory_order_acquire);
        if (finished == number + 1) {
            if (slot.failed) {
                // Digested again here, so that what failed is raised on the walk's thread.
                return m_digester.digest(*m_folder, (*m_entries)[m_files[number]]);
            }
            return std::move(slot.digest);
        }
        // Not done: either nobody has claimed it yet, and the walk claims it now, or the helper
        // is at it, and the walk digests a later file meanwhile or waits.
        if (!digestNext(m_digester, false)) {
            m_slotFinished.waitUntil(
                [&] { return slot.finished.load(std::memory_order_acquire) != finished; });
        }
    }
}

bool ReadAhead::digestNext(FileDigester& digester, bool helper) {
    for (;;) {
        const std::size_t walkAt = m_walkAt.load(std::memory_order_acquire);
        if (walkAt == Leaving || (helper && m_stopping.load(std::memory_order_acquire))) {
            return false;
        }
        std::size_t next = m_next.load(std::memory_order_relaxed);
        if (next >= m_files.size()) {
            return false;
        }
        // The slot of file `next` is free once the walk has taken file next - Lookahead.
        if (next >= walkAt + Lookahead) {
            if (!helper) {
                return false;
            }
            m_walkMoved.waitUntil(
                [&] { return m_walkAt.load(std::memory_order_acquire) != walkAt; });
            continue;
        }
        if (!m_next.compare_exchange_weak(next, next + 1, std::memory_order_relaxed)) {
            continue;
        }
        Slot& slot = m_slots[next % Lookahead];
        try {
            slot.digest = digester.digest(*m_folder, (*m_entries)[m_files[next]]);
            slot.failed = false;
        } catch (...) {
            slot.failed = true;
        }
        slot.finished.store(next + 1, std::memory_order_release);
        m_slotFinished.ring();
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
