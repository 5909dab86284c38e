#pragma once

#include "engine/ScanScope.h"
#include "engine/StorageWait.h"
#include "platform/FileSystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trelin::engine {

// Brings the listings and the stamps of the folder trees a scan is about to walk into the
// system's caches, on helper threads, while the counting pass lists them on one thread.
//
// Where the tree's metadata is still on disk (the first scan after a boot, a tree not looked at
// for a while) the walk waits for the storage at every folder and every stat, one request at a
// time, and a disk that could serve many sits almost idle; where it is in memory, all of it is
// a few microseconds a folder. So one helper starts alone and times what it asks: after a few
// slow answers the others join, each taking whole folders, which lie apart on the disk; after
// many quick ones in a row it stops, as there is nothing to gain. Listing comes first, as the
// counting pass needs the folders alone; the stats of each folder listed follow in the order
// the walk will need them, during the scanning pass as well. Nothing it does is acted on:
// it only lists and stats, never opens a file, never follows a link (subfolders are opened
// relative to their folder), stays on the file system of the folder it started from, and leaves
// out what the scope leaves out. It holds few folders open, so the walk's own never run short.
class MetadataWarmUp {
public:
    // Helpers when the tree is cold: requests in flight for a disk.
    static constexpr std::size_t DefaultThreads = 8;
    // Slow answers before every helper joins.
    static constexpr std::size_t SlowAnswersBeforeAll = 4;
    // Quick answers in a row after which the lone helper stops: the tree is in memory.
    static constexpr std::size_t QuickAnswersBeforeStopping = 512;
    // Folders it holds open at most, those waiting to be listed and the top folders included;
    // beyond, it stops.
    static constexpr std::size_t MostFoldersOpen = 64;

    explicit MetadataWarmUp(platform::FileSystem& files, std::size_t threads = DefaultThreads,
                            std::chrono::nanoseconds slowAnswer = SlowMetadataAnswer);
    ~MetadataWarmUp();
    MetadataWarmUp(const MetadataWarmUp&) = delete;
    MetadataWarmUp& operator=(const MetadataWarmUp&) = delete;

    // Starts on `folders` (absolute), each with all its subfolders that `scope` keeps; returns
    // at once.
    void start(const std::vector<std::string>& folders, const ScanScope& scope);
    // Stops and waits for its helpers, at the next folder entry each; harmless when stopped.
    void stop();
    // Waits until it has done all it will (every folder, or it stopped by itself), then as
    // stop().
    void finish();

    // What it did since start(): folders listed, files statted, and whether every helper
    // joined.
    std::uint64_t foldersListed() const { return m_foldersListed; }
    std::uint64_t filesStatted() const { return m_filesStatted; }
    bool wentWide() const { return m_wentWide; }
    // Whether every helper started has ended: it did all it will (or never began).
    bool idle() const { return m_helpersAtWork == 0; }

private:
    // A folder still to list: an entry of `parent`, or a top folder by its path.
    struct Pending {
        std::shared_ptr<platform::OpenFolder> parent;
        std::string name;
        std::string below; // its path below the top folder, with its separator at the end
        std::shared_ptr<platform::OpenFolder> top; // nothing for a top folder
    };
    // A folder listed whose files are still to stat: `below` its top folder, opened again
    // from there when its turn comes, so no folder is held open for it meanwhile. Only folders
    // at most this deep wait so; a deeper one has its files statted as it is listed.
    static constexpr std::size_t DeepestReopened = 16;
    struct ToStat {
        std::shared_ptr<platform::OpenFolder> top;
        std::string below;
    };

    void helperLoop();
    // Lists one folder; its subfolders join the pending ones, its files those to stat.
    void list(Pending pending);
    // Stats the files of one folder listed before.
    void statFiles(const ToStat& folder);
    // Stats the files among `entries`, the listing of `folder`, `below` the top folder.
    void statFiles(platform::OpenFolder& folder, std::string_view below,
                   const platform::FolderListing& entries);
    // Opens a folder, counted among those held open: the entry `name` of `parent`, or the
    // folder of the path `name` without a parent.
    std::shared_ptr<platform::OpenFolder> open(platform::OpenFolder* parent,
                                               const std::string& name);
    // After each answer timed, from whether it was slow.
    void noteAnswer(bool slow);
    void startOthers();
    // Ends the warm-up from one of its helpers.
    void stopByItself();
    bool stopping() const { return m_stop.load(std::memory_order_relaxed); }

    platform::FileSystem& m_files;
    const std::size_t m_threads;
    const std::chrono::nanoseconds m_slowAnswer;
    ScanScope m_scope; // a copy: the helpers read it until they are stopped

    std::mutex m_mutex; // guards the pending folders, m_busy and m_helpers
    std::condition_variable m_wake;
    std::vector<Pending> m_pending; // the next to list last
    std::deque<ToStat> m_toStat;    // the next to stat first
    std::size_t m_busy = 0;
    std::vector<std::thread> m_helpers;

    std::atomic<std::size_t> m_helpersAtWork{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_wentWide{false};
    std::atomic<std::size_t> m_foldersOpen{0};
    std::atomic<std::uint64_t> m_foldersListed{0};
    std::atomic<std::uint64_t> m_filesStatted{0};
    // The lone helper's own: read only before the others join.
    std::size_t m_slowAnswers = 0;
    std::size_t m_quickRun = 0;
};

} // namespace trelin::engine
