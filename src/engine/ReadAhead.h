#pragma once

#include "engine/Doorbell.h"
#include "engine/FileDigest.h"
#include "platform/FileSystem.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace trelin::engine {

// Digests the files of the folder being walked on a helper thread, ahead of the walk, so that
// reading files overlaps with everything else the walk does and two cores read at once.
//
// The walk takes the digests of the folder's files (every entry but its subfolders) in the
// order of the listing. The helper claims files one by one from the front; whenever the walk
// needs a file the helper has not finished, it claims and digests the next unclaimed file
// itself instead of waiting idle. Only reads are made ahead: the database lookups, the rows and
// everything else the detectors do stay on the walk's thread, in order.
class ReadAhead {
public:
    // At most this many files are digested from the one the walk is at, so that what the walk
    // reports is never read long before, and memory stays the same in any folder.
    static constexpr std::size_t Lookahead = 64;

    // `walkDigester` digests what the walk digests itself.
    explicit ReadAhead(FileDigester& walkDigester);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts on the entries of `folder`, which must allow concurrent reads. Both stay in use
    // until end().
    void begin(platform::OpenFolder& folder, const std::vector<platform::FolderEntry>& entries);
    // The digest of the next file of the listing (a subfolder is no file); each file once.
    FileDigest takeNext();
    // Stops work on the folder and waits until the helper no longer uses it. Harmless without a
    // folder.
    void end();

private:
    // One file being digested. Slots are reused round the ring: the file numbered n lives in
    // slot n % Lookahead, which is free again once the walk has taken that file.
    struct Slot {
        std::atomic<std::size_t> finished{0}; // the file's number + 1 once its digest is here
        bool failed = false;                  // the digest could not be made
        FileDigest digest;
    };

    void helperLoop();
    // Claims the next file not yet claimed and digests it; false when none is left or the
    // claimer may not run further ahead of the walk.
    bool digestNext(FileDigester& digester, bool helper);

    FileDigester& m_digester; // the walk's
    platform::OpenFolder* m_folder = nullptr;
    const std::vector<platform::FolderEntry>* m_entries = nullptr;
    std::vector<std::size_t> m_files; // the entries that are files, by their number
    std::array<Slot, Lookahead> m_slots;
    std::size_t m_taken = 0;              // files the walk has taken (the walk's own)
    std::atomic<std::size_t> m_next{0};   // the next file to claim
    std::atomic<std::size_t> m_walkAt{0}; // the file the walk takes next
    std::atomic<bool> m_stopping{false};  // the folder is being left
    Doorbell m_slotFinished;              // the walk waits here for the helper's file
    Doorbell m_walkMoved;                 // the helper waits here for the walk to move on

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::uint64_t m_generation = 0; // raised by each begin()
    bool m_helperBusy = false;
    bool m_quit = false;
    std::thread m_helper;
};

} // namespace trelin::engine
