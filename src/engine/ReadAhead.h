#pragma once

#include "engine/FileDigest.h"
#include "platform/FileSystem.h"

#include <array>
#include <condition_variable>
#include <cstddef>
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
//
// Every hand-over goes through one mutex: a few lock operations per file, against several
// system calls to read it.
class ReadAhead {
public:
    // At most this many files are digested from the one the walk is at, so that what the walk
    // reports is never read long before, and memory stays the same in any folder.
    static constexpr std::size_t Lookahead = 64;

    // Reads ahead in one folder for as long as it lives: begin() when made, end() however the
    // walk of the folder's files is left.
    class InFolder {
    public:
        InFolder(ReadAhead& readAhead, platform::OpenFolder& folder,
                 const std::vector<platform::FolderEntry>& entries)
            : m_readAhead(readAhead) {
            m_readAhead.begin(folder, entries);
        }
        ~InFolder() { m_readAhead.end(); }
        InFolder(const InFolder&) = delete;
        InFolder& operator=(const InFolder&) = delete;

    private:
        ReadAhead& m_readAhead;
    };

    // `walkDigester` digests what the walk digests itself.
    explicit ReadAhead(FileDigester& walkDigester);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts on the entries of `folder`, which must allow concurrent reads. Both stay in use
    // until end().
    void begin(platform::OpenFolder& folder, const std::vector<platform::FolderEntry>& entries);
    // The digest of the next file of the listing (a subfolder is no file); each file once. What
    // digesting that file raised is raised here.
    FileDigest takeNext();
    // Stops work on the folder and waits until the helper no longer uses it. Harmless without a
    // folder.
    void end();

private:
    // The digest of one file. The file numbered n uses slot n % Lookahead, which is free again
    // once the walk has taken file n - Lookahead: no file is claimed further ahead than that.
    struct Slot {
        bool done = false;   // the digest is here, or failed
        bool failed = false; // digesting raised an exception
        FileDigest digest;
    };

    // Whether a file may be claimed now: the folder is not being left, a file is left, and its
    // slot is free.
    bool claimable() const;
    // Claims the next file and digests it with the lock released; the slot is its claimer's
    // alone until it is done.
    void digestNext(std::unique_lock<std::mutex>& lock, FileDigester& digester);
    void helperLoop();

    FileDigester& m_digester; // the walk's

    std::mutex m_mutex; // guards everything below but the digest of a slot being made
    std::condition_variable m_helperWake;     // a file became claimable, or the helper must quit
    std::condition_variable m_fileDone;       // the helper finished a file
    platform::OpenFolder* m_folder = nullptr; // nothing while no folder is being read
    const std::vector<platform::FolderEntry>* m_entries = nullptr;
    std::vector<std::size_t> m_files; // the entries that are files, by their number
    std::array<Slot, Lookahead> m_slots;
    std::size_t m_next = 0;    // the next file to claim
    std::size_t m_taken = 0;   // files the walk has taken
    bool m_helperBusy = false; // the helper is digesting a file of the folder
    bool m_quit = false;
    std::thread m_helper; // started by the first begin()
};

} // namespace trelin::engine
