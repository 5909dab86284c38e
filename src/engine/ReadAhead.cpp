#include "engine/ReadAhead.h"

#include <algorithm>
#include <system_error>

namespace trelin::engine {

ReadAhead::ReadAhead(FileDigester& walkDigester, std::size_t readers, std::size_t processors)
    : m_digester(walkDigester), m_readers(readers),
      m_digestReaders(std::clamp<std::size_t>(std::max<std::size_t>(processors, 2) - 1, 1,
                                              std::max<std::size_t>(readers, 1))) {}

ReadAhead::~ReadAhead() {
    clear();
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_helperWake.notify_all();
    m_spareWake.notify_all();
    for (auto& helper : m_helpers) {
        helper.join();
    }
}

void ReadAhead::add(platform::OpenFolder& folder, const platform::FolderListing& entries) {
    bool sparesRead = false; // read under the lock: a helper changes it as it reads
    {
        const std::lock_guard lock(m_mutex);
        const auto files = static_cast<std::size_t>(std::count_if(
            entries.begin(), entries.end(), [](const platform::FolderListing::Entry entry) {
                return entry.kind != platform::EntryKind::Directory;
            }));
        m_queue.push_back({&folder, &entries, 0, files, files});
        startHelpers(std::min<std::size_t>(m_readers, 1));
        sparesRead = m_sparesRead;
    }
    m_helperWake.notify_one();
    if (sparesRead) {
        m_spareWake.notify_one(); // which wakes the next, and so on while files are claimable
    }
}

void ReadAhead::startHelpers(std::size_t count) {
    while (m_helpers.size() < count) {
        const bool spare = !m_helpers.empty();
        try {
            m_helpers.emplace_back([this, spare] {
                try {
                    helperLoop(spare);
                } catch (...) {
                    // The other helpers and the walk digest the files this one would have.
                }
            });
        } catch (const std::system_error&) {
            m_readers = m_helpers.size(); // fewer helpers, or none: the walk digests the rest
        }
    }
}

void ReadAhead::noteRead(bool waited, bool digested) {
    if (!waited && !digested) {
        if (++m_quickRun == QuickRun) {
            m_sparesRead = false;
            m_slowReads = 0;
        }
        return;
    }
    m_quickRun = 0;
    if (!m_sparesRead && ++m_slowReads < SlowReadsBeforeSpares) {
        return;
    }
    // Reads that wait for the storage want every helper; digests, the processors there are.
    // Helpers once started read whenever the spares do.
    const std::size_t wanted = std::min(m_readers, waited ? m_readers : m_digestReaders);
    if (wanted < 2 || (m_sparesRead && m_helpers.size() >= wanted)) {
        return;
    }
    m_sparesRead = true;
    startHelpers(wanted);
    m_spareWake.notify_all();
}

bool ReadAhead::walkingNext(const platform::OpenFolder& folder) {
    const std::lock_guard lock(m_mutex);
    return !m_queue.empty() && m_queue.front().folder == &folder &&
           m_queue.front().filesLeft == m_queue.front().files;
}

void ReadAhead::leaveFolder() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_queue.empty()) {
            return;
        }
        if (m_queue.front().filesLeft == 0) {
            // Every file of it was claimed and is done: no helper uses it any more.
            m_queue.pop_front();
            m_claimFolder -= std::min<std::size_t>(m_claimFolder, 1);
            return;
        }
    }
    clear(); // left in the middle: the walk was stopped
}

void ReadAhead::clear() {
    std::unique_lock lock(m_mutex);
    m_queue.clear(); // nothing is claimable from here on
    m_clearing = true;
    m_walkWake.wait(lock, [this] { return m_busy == 0; });
    m_clearing = false;
    reset();
}

void ReadAhead::reset() {
    for (auto& slot : m_slots) {
        slot = Slot{};
    }
    m_claimFolder = 0;
    m_next = 0;
    m_taken = 0;
}

bool ReadAhead::claimable() {
    if (m_next >= m_taken + Lookahead) {
        return false;
    }
    for (; m_claimFolder < m_queue.size(); ++m_claimFolder) {
        QueuedFolder& queued = m_queue[m_claimFolder];
        const platform::FolderListing& entries = *queued.entries;
        while (queued.nextEntry < entries.size() &&
               entries[queued.nextEntry].kind == platform::EntryKind::Directory) {
            ++queued.nextEntry;
        }
        if (queued.nextEntry < entries.size()) {
            return true;
        }
    }
    return false;
}

void ReadAhead::digestNext(std::unique_lock<std::mutex>& lock, FileDigester& digester, bool spare) {
    QueuedFolder& queued = m_queue[m_claimFolder];
    Slot& slot = m_slots[m_next++ % Lookahead];
    slot.folder = queued.folder;
    slot.entry = (*queued.entries)[queued.nextEntry++];
    const bool wakeSpare = spare && m_sparesRead && claimable();
    lock.unlock();
    if (wakeSpare) {
        m_spareWake.notify_one();
    }
    bool failed = false;
    try {
        slot.digest = digester.digest(*slot.folder, slot.entry);
    } catch (...) {
        failed = true;
    }
    lock.lock();
    slot.failed = failed;
    slot.done = true;
    noteRead(!failed && slot.digest.waitedForStorage, !failed && slot.digest.costlyWork());
}

FileDigest ReadAhead::takeNext() {
    std::unique_lock lock(m_mutex);
    Slot& slot = m_slots[m_taken % Lookahead];
    while (!slot.done) {
        // Either nobody has claimed this file yet, and the walk claims it now, or a helper is
        // at it, and the walk digests a later file meanwhile, or waits when it may not. While
        // the spare helpers read they keep up with the files ahead, and a later file may take
        // the walk longer than the one it waits for: then it only waits.
        if ((m_next == m_taken || !m_sparesRead) && claimable()) {
            digestNext(lock, m_digester);
        } else {
            m_walkWake.wait(lock);
        }
    }
    slot.done = false;
    ++m_taken;
    --m_queue.front().filesLeft;
    const bool failed = slot.failed;
    platform::OpenFolder& folder = *slot.folder;
    const platform::FolderListing::Entry entry = slot.entry;
    FileDigest digest = std::move(slot.digest);
    // The file's slot is free. The helpers wait only while nothing is claimable: when the full
    // ring held them back, they are woken once a batch of slots is free.
    const bool wakeHelper = m_next + WakeBatch <= m_taken + Lookahead && claimable();
    const bool wakeSpare = wakeHelper && m_sparesRead;
    lock.unlock();
    if (wakeHelper) {
        m_helperWake.notify_one();
    }
    if (wakeSpare) {
        m_spareWake.notify_one();
    }
    if (failed) {
        // Digested again here, so that what failed is raised on the walk's thread.
        return m_digester.digest(folder, entry);
    }
    return digest;
}

void ReadAhead::helperLoop(bool spare) {
    FileDigester digester(m_digester.hashSignatures(), m_digester.storeUse());
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (spare) {
            m_spareWake.wait(lock, [this] { return m_quit || (m_sparesRead && claimable()); });
        } else {
            m_helperWake.wait(lock, [this] { return m_quit || claimable(); });
        }
        if (m_quit) {
            return;
        }
        const std::size_t number = m_next;
        ++m_busy;
        digestNext(lock, digester, spare);
        --m_busy;
        // The walk waits only for the file it takes next, and in clear(): a signal at any other
        // time would wake nobody.
        if (number == m_taken || (m_clearing && m_busy == 0)) {
            lock.unlock();
            m_walkWake.notify_one();
            lock.lock();
        }
    }
}

} // namespace trelin::engine
