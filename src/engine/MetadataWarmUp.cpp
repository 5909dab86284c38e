/*
 * Walks folder trees on helper threads, listing folders and statting files so that the system has
 * their metadata at hand. Each helper takes work from two queues under m_mutex and does it
 * unlocked: listing a folder queues its subfolders, and usually the folder itself for a later stat
 * pass, which runs once nothing is left to list. The timing of opens and stats decides whether the
 * lone first helper calls in the others or ends the work early. A helper that ends the work only
 * sets m_stop; joining is left to stop(), which start(), finish() and the destructor call.
 */
#include "engine/MetadataWarmUp.h"

#include "platform/Paths.h"

#include <algorithm>
#include <system_error>

namespace trelin::engine {
MetadataWarmUp::MetadataWarmUp(platform::FileSystem& files, std::size_t threads,
                               std::chrono::nanoseconds slowAnswer)
    : m_files(files), m_threads(std::max<std::size_t>(threads, 1)), m_slowAnswer(slowAnswer) {}

MetadataWarmUp::~MetadataWarmUp() {
    stop();
}

void MetadataWarmUp::start(const std::vector<std::string>& folders, const ScanScope& scope) {
    // The old helpers must be joined first: m_scope and the two answer counts are written below
    // without a lock.
    stop();
    m_scope = scope;
    m_stop = false;
    m_wentWide = false;
    m_foldersListed = 0;
    m_filesStatted = 0;
    m_slowAnswers = 0;
    m_quickRun = 0;
    const std::lock_guard lock(m_mutex);
    m_pending.clear();
    // The first folder is listed first.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        // Pushed in reverse because helperLoop() takes from the back. A null parent makes open()
        // treat the name as a path.
        m_pending.push_back({nullptr, *folder, {}, nullptr});
    }
    if (m_pending.empty()) {
        return;
    }
    try {
        m_helpers.emplace_back([this] { helperLoop(); });
    } catch (const std::system_error&) {
        m_pending.clear(); // no thread: the walk lists it alone, as it always could
    }
}

void MetadataWarmUp::stop() {
    // Set before the lock is taken: startOthers() tests it under the same lock, so no helper can
    // be added once the swap below is done.
    m_stop = true;
    std::vector<std::thread> helpers;
    {
        const std::lock_guard lock(m_mutex);
        // Joined outside the lock, since each helper needs it to leave its loop.
        helpers.swap(m_helpers);
    }
    m_wake.notify_all();
    for (auto& helper : helpers) {
        helper.join();
    }
    const std::lock_guard lock(m_mutex);
    m_pending.clear(); // the folders held for them are closed here
    m_toStat.clear();
    m_busy = 0;
}

void MetadataWarmUp::finish() {
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] {
            // Empty queues are not enough: a busy helper may still add subfolders.
            return stopping() || (m_pending.empty() && m_toStat.empty() && m_busy == 0);
        });
    }
    stop();
}

void MetadataWarmUp::startOthers() {
    const std::lock_guard lock(m_mutex);
    if (stopping()) {
        return;
    }
    // Set before any thread starts, so new helpers return early from noteAnswer() and its plain
    // counters stay with one thread.
    m_wentWide = true;
    // The calling helper is already counted: with 8 threads, seven more start.
    while (m_helpers.size() < m_threads) {
        try {
            m_helpers.emplace_back([this] { helperLoop(); });
        } catch (const std::system_error&) {
            break; // fewer helpers
        }
    }
}

void MetadataWarmUp::stopByItself() {
    // Call it without m_mutex, which is taken here. Without that empty lock, a helper that had
    // just found m_stop false but was not yet asleep would miss the signal.
    m_stop = true;
    { const std::lock_guard lock(m_mutex); } // a waiter tests m_stop under the lock
    m_wake.notify_all();
}

void MetadataWarmUp::noteAnswer(bool slow) {
    if (m_wentWide.load(std::memory_order_relaxed)) {
        return;
    }
    if (!slow) {
        if (++m_quickRun >= QuickAnswersBeforeStopping) {
            stopByItself(); // the tree answers from memory
        }
        return;
    }
    // Only the quick run starts over; slow answers add up. After 3 slow and 511 quick answers, one
    // more slow one brings in the others, while a 512th quick one would have ended the work.
    m_quickRun = 0;
    if (++m_slowAnswers >= SlowAnswersBeforeAll) {
        startOthers();
    }
}

void MetadataWarmUp::helperLoop() {
    std::unique_lock lock(m_mutex);
    ++m_helpersAtWork;
    for (;;) {
        m_wake.wait(lock, [this] {
            return stopping() || !m_pending.empty() || !m_toStat.empty() || m_busy == 0;
        });
        if (stopping() || (m_pending.empty() && m_toStat.empty())) {
            // Stopped (by itself, it may be, long before the scan ends), or every folder is
            // done: the folders held for the rest are closed now.
            m_pending.clear();
            m_toStat.clear();
            break;
        }
        // Raised under the lock that also covers taking the work, so nobody sees empty queues and
        // m_busy at 0 while a folder is in hand.
        ++m_busy;
        if (!m_pending.empty()) {
            Pending pending = std::move(m_pending.back());
            m_pending.pop_back();
            lock.unlock();
            list(std::move(pending));
        } else {
            const ToStat folder = std::move(m_toStat.front());
            m_toStat.pop_front();
            lock.unlock();
            statFiles(folder);
        }
        lock.lock();
        --m_busy;
        if (m_pending.empty() && m_toStat.empty() && m_busy == 0) {
            m_wake.notify_all(); // done: the others end too
        }
    }
    --m_helpersAtWork;
    m_wake.notify_all();
}

std::shared_ptr<platform::OpenFolder> MetadataWarmUp::open(platform::OpenFolder* parent,
                                                           const std::string& name) {
    // The place is taken before opening, so helpers together cannot pass the limit: the 64th sees
    // 63 and goes on, the 65th sees 64, gives its place back and stops the warm-up.
    if (m_foldersOpen.fetch_add(1) >= MostFoldersOpen) {
        --m_foldersOpen;
        stopByItself(); // a tree this wide and deep is left to the walk
        return nullptr;
    }
    std::unique_ptr<platform::OpenFolder> opened;
    noteAnswer(tookAtLeast(m_slowAnswer, [&] {
        opened = parent != nullptr ? parent->openSubfolder(name) : m_files.openFolder(name);
    }));
    if (!opened) {
        --m_foldersOpen;
        return nullptr;
    }
    // The place is freed when the last holder lets go, often a queued subfolder. The deleter uses
    // this object, so the queues must be emptied before it goes; it takes no lock and can run
    // under m_mutex.
    return {opened.release(), [this](platform::OpenFolder* folder) {
                delete folder;
                --m_foldersOpen;
            }};
}

void MetadataWarmUp::list(Pending pending) {
    const auto folder = open(pending.parent.get(), pending.name);
    if (!folder || !folder->allowsConcurrentReads()) {
        return;
    }
    auto top = pending.top ? std::move(pending.top) : folder;
    if (pending.top) {
        // Another file system below the top folder's is left to the walk as it finds it.
        const auto identity = folder->identity();
        const auto topIdentity = top->identity();
        if (!identity || !topIdentity || identity->device != topIdentity->device) {
            return;
        }
    }
    const auto entries = folder->listing(platform::attr::AllEntries);
    if (!entries) {
        return;
    }
    ++m_foldersListed;
    // Separators give the depth: "a/b/" is 2, a top folder's empty path 0. Reopening costs one
    // open per level, so below 16 levels the files are statted while the folder is still open.
    const bool statNow =
        static_cast<std::size_t>(std::count(pending.below.begin(), pending.below.end(),
                                            platform::PathSeparator)) > DeepestReopened;
    std::vector<Pending> subfolders;
    for (const auto entry : *entries) {
        if (entry.kind == platform::EntryKind::Directory &&
            (!m_scope.leavesOutEntry(pending.below, entry.name))) {
            std::string below = pending.below;
            below.append(entry.name).push_back(platform::PathSeparator);
            subfolders.push_back({folder, std::string(entry.name), std::move(below), top});
        }
    }
    {
        const std::lock_guard lock(m_mutex);
        // In the walk's order: the first subfolder is listed next, the files of the folders
        // listed first are statted first.
        std::move(subfolders.rbegin(), subfolders.rend(), std::back_inserter(m_pending));
        if (!statNow) {
            m_toStat.push_back({std::move(top), std::move(pending.below)});
        }
    }
    m_wake.notify_all();
    if (statNow) {
        statFiles(*folder, pending.below, *entries);
    }
}

void MetadataWarmUp::statFiles(const ToStat& toStat) {
    // Opened again from the top folder, a name at a time, never through a link.
    std::shared_ptr<platform::OpenFolder> folder = toStat.top;
    std::size_t start = 0;
    // Relies on the separator at the end: for "a/b/", start goes 0, 2, 4, opening "a", then "b"
    // within it. An empty path skips the loop and uses the top folder itself.
    while (folder && start < toStat.below.size()) {
        const auto end = toStat.below.find(platform::PathSeparator, start);
        folder = open(folder.get(), toStat.below.substr(start, end - start));
        start = end + 1;
    }
    if (!folder) {
        return;
    }
    if (const auto entries = folder->listing(platform::attr::AllEntries)) {
        statFiles(*folder, toStat.below, *entries);
    }
}

void MetadataWarmUp::statFiles(platform::OpenFolder& folder, std::string_view below,
                               const platform::FolderListing& entries) {
    std::string name;
    for (const auto entry : entries) {
        // Tested before each entry, so stop() waits for at most one stat per helper here.
        if (stopping()) {
            return;
        }
        if ((entry.kind == platform::EntryKind::RegularFile ||
             entry.kind == platform::EntryKind::Unknown) &&
            (!m_scope.leavesOutEntry(below, entry.name))) {
            name.assign(entry.name);
            noteAnswer(tookAtLeast(m_slowAnswer, [&] { (void)folder.pathInfo(name); }));
            ++m_filesStatted;
        }
    }
}

} // namespace trelin::engine
