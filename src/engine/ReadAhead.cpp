#include "engine/ReadAhead.h"

#include <system_error>

namespace trelin::engine {

ReadAhead::ReadAhead(FileDigester& walkDigester) : m_digester(walkDigester) {}

ReadAhead::~ReadAhead() {
    end();
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_helperWake.notify_one();
    if (m_helper.joinable()) {
        m_helper.join();
    }
}

void ReadAhead::begin(platform::OpenFolder& folder,
                      const std::vector<platform::FolderEntry>& entries) {
    end();
    {
        // The helper is idle and claims nothing while there is no folder.
        const std::lock_guard lock(m_mutex);
        m_files.clear();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].kind != platform::EntryKind::Directory) {
                m_files.push_back(i);
            }
        }
        for (auto& slot : m_slots) {
            slot.done = false;
        }
        m_next = 0;
        m_taken = 0;
        m_folder = &folder;
        m_entries = &entries;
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
                // No helper: the walk digests every file itself.
            }
        }
    }
    m_helperWake.notify_one();
}

void ReadAhead::end() {
    if (m_folder == nullptr) {
        return; // only the walk's thread changes it
    }
    std::unique_lock lock(m_mutex);
    m_folder = nullptr;
    m_entries = nullptr;
    // A file the helper is digesting finishes with the folder and entry it claimed.
    m_fileDone.wait(lock, [this] { return !m_helperBusy; });
}

bool ReadAhead::claimable() const {
    return m_folder != nullptr && m_next < m_files.size() && m_next < m_taken + Lookahead;
}

void ReadAhead::digestNext(std::unique_lock<std::mutex>& lock, FileDigester& digester) {
    const std::size_t number = m_next++;
    Slot& slot = m_slots[number % Lookahead];
    platform::OpenFolder& folder = *m_folder;
    const platform::FolderEntry& entry = (*m_entries)[m_files[number]];
    lock.unlock();
    bool failed = false;
    try {
        slot.digest = digester.digest(folder, entry);
    } catch (...) {
        failed = true;
    }
    lock.lock();
    slot.failed = failed;
    slot.done = true;
}

FileDigest ReadAhead::takeNext() {
    std::unique_lock lock(m_mutex);
    const std::size_t number = m_taken;
    Slot& slot = m_slots[number % Lookahead];
    while (!slot.done) {
        // Either nobody has claimed this file yet, and the walk claims it now, or the helper is
        // at it, and the walk digests a later file meanwhile, or waits when it may not.
        if (claimable()) {
            digestNext(lock, m_digester);
        } else {
            m_fileDone.wait(lock);
        }
    }
    slot.done = false;
    ++m_taken;
    const bool failed = slot.failed;
    FileDigest digest = std::move(slot.digest);
    // The file's slot is free; the helper waits only while nothing is claimable.
    const bool wakeHelper = claimable();
    lock.unlock();
    if (wakeHelper) {
        m_helperWake.notify_one();
    }
    if (failed) {
        // Digested again here, so that what failed is raised on the walk's thread.
        return m_digester.digest(*m_folder, (*m_entries)[m_files[number]]);
    }
    return digest;
}

void ReadAhead::helperLoop() {
    FileDigester digester;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_helperWake.wait(lock, [this] { return m_quit || claimable(); });
        if (m_quit) {
            return;
        }
        const std::size_t number = m_next;
        m_helperBusy = true;
        digestNext(lock, digester);
        m_helperBusy = false;
        // The walk waits only for the file it takes next, and in end(): a signal at any other
        // time would wake nobody.
        if (number == m_taken || m_folder == nullptr) {
            lock.unlock();
            m_fileDone.notify_one();
            lock.lock();
        }
    }
}

} // namespace trelin::engine
