#pragma once

#include "engine/FileDigest.h"
#include "platform/FileSystem.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace trelin::engine {

// Digests the files of the folder being walked on a helper thread, ahead of the walk, so that
// reading files overlaps with everything else the walk does and two cores read at once.
//
// The walk takes the digests in the order of the listing. The helper claims entries one by one
// from the front; whenever the walk needs an entry the helper has not finished, it claims and
// digests the next unclaimed entry itself instead of waiting idle. Only reads are made ahead:
// the database lookups, the rows and everything else the detectors do stay on the walk's
// thread, in order.
class ReadAhead {
public:
    // At most this many entries are digested beyond the one the walk is at, so that what the
    // walk reports is never read long before.
    static constexpr std::size_t Lookahead = 64;

    // `walkDigester` digests what the walk digests itself.
    explicit ReadAhead(FileDigester& walkDigester);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts on the entries of `folder`, which must allow concurrent reads. Both stay in use
    // until end().
    void begin(platform::OpenFolder& folder, const std::vector<platform::FolderEntry>& entries);
    // The digest of entries[index]; indexes must be asked for in increasing order.
    FileDigest take(std::size_t index);
    // Stops work on the folder and waits until the helper no longer uses it. Harmless without a
    // folder.
    void end();

private:
    enum State : std::uint8_t { Pending, Done, Failed };
    struct Slot {
        std::atomic<std::uint8_t> state{Pending};
        FileDigest digest;
    };

    void helperLoop();
    // Claims the next entry not yet claimed and digests it; false when none is left or the
    // helper may not run further ahead.
    bool digestNext(FileDigester& digester, bool helper);

    FileDigester& m_digester; // the walk's
    platform::OpenFolder* m_folder = nullptr;
    const std::vector<platform::FolderEntry>* m_entries = nullptr;
    std::unique_ptr<Slot[]> m_slots;
    std::size_t m_slotCount = 0;
    std::atomic<std::size_t> m_next{0};   // the next entry to claim
    std::atomic<std::size_t> m_walkAt{0}; // the entry the walk takes next
    std::atomic<bool> m_stopping{false};  // the folder is being left

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::uint64_t m_generation = 0; // raised by each begin()
    bool m_helperBusy = false;
    bool m_quit = false;
    std::thread m_helper;
};

} // namespace trelin::engine
