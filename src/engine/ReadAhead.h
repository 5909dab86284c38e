#pragma once

#include "engine/FileDigest.h"
#include "platform/FileSystem.h"
#include "platform/Processors.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace trelin::engine {

// Digests the files the walk is about to examine on helper threads, ahead of the walk, so that
// reading files overlaps with everything else the walk does, both cores work, and a disk that
// serves many requests at once gets several: one reader waiting on a cold file leaves the others
// reading.
//
// The walk queues folders in the order it will examine their files, and takes the digests of
// their files (every entry but the subfolders) in the order of each listing, folder after
// folder: the helpers read on across the end of one folder into the next one queued, so the
// walk does not wait for a folder's last file before the next folder's reads begin. Helpers
// claim files one by one from the front. When the walk needs a file no helper has claimed, it
// digests it itself; while only the first helper reads, it also digests the next unclaimed file
// rather than wait idle for one a helper is at (with the spare helpers reading, it waits: they
// keep up with the files ahead, and a later file may take longer than the one waited for).
// Only reads are made ahead: the database lookups, the rows and everything else the detectors
// do stay on the walk's thread, in order.
//
// Every hand-over goes through one mutex: a few lock operations per file, against several
// system calls to read it. Waking a sleeping helper costs more than that, so the walk wakes one
// at a time and seldom: when a folder is queued, and when a quarter of the ring is free again;
// a spare helper that claims a file while more are claimable wakes the next spare.
class ReadAhead {
public:
    // At most this many files are digested from the one the walk is at, so that what the walk
    // reports is never read long before. Digests hold no content: memory stays the same in any
    // folder, one read buffer for each reader. Enough that while the walk waits for one large
    // file, the other helpers go on with the files after it.
    static constexpr std::size_t Lookahead = 256;
    // Helpers held back by a full ring are woken once this many slots are free again, not at
    // every file the walk takes: waking a thread costs the walk more than a small file's read.
    static constexpr std::size_t WakeBatch = Lookahead / 4;
    // Helper threads while reads are slow: enough reads in flight for a disk, not so many that
    // they crowd the cores. While the files come from memory and need little more than their
    // reading, one helper reads, as a second core is all the walk can use then, and more
    // threads only contend. A read is slow when it waits for the storage, or when the file
    // needs whole-file digests (MD5 takes a core about a second for 650 MB, far more than the
    // read and everything else the walk does with a file). Digests need cores, not requests in
    // flight: for them no more helpers read than there are processors beside the walk's.
    static constexpr std::size_t DefaultReaders = 8;
    // Slow reads before the spare helpers join: now and then one waits even when the files
    // were read a moment ago...
    static constexpr std::size_t SlowReadsBeforeSpares = 4;
    // ...and files read quickly in a row before they rest again, and those slow reads are
    // forgotten.
    static constexpr std::size_t QuickRun = 512;

    // Reads ahead in one folder while it lives: queues the folder when made, unless it is
    // already the first one queued, and leaves it however the walk of its files is left.
    class InFolder {
    public:
        InFolder(ReadAhead& readAhead, platform::OpenFolder& folder,
                 const platform::FolderListing& entries)
            : m_readAhead(readAhead) {
            if (!m_readAhead.walkingNext(folder)) {
                m_readAhead.clear();
                m_readAhead.add(folder, entries);
            }
        }
        ~InFolder() { m_readAhead.leaveFolder(); }
        InFolder(const InFolder&) = delete;
        InFolder& operator=(const InFolder&) = delete;

    private:
        ReadAhead& m_readAhead;
    };

    // `walkDigester` digests what the walk digests itself; `processors`, those the process may
    // run on, bound the helpers that read for digests.
    explicit ReadAhead(FileDigester& walkDigester, std::size_t readers = DefaultReaders,
                       std::size_t processors = platform::usableProcessors());
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Queues the files among `entries`, the listing of `folder`, behind those queued before.
    // `folder` must allow concurrent reads. Both stay in use, where they are, until the walk
    // leaves the folder, or clear().
    void add(platform::OpenFolder& folder, const platform::FolderListing& entries);
    // Whether `folder` is the first folder queued, with none of its files taken yet.
    bool walkingNext(const platform::OpenFolder& folder);
    // The digest of the next file of the first folder queued; each file once, in order. What
    // digesting that file raised is raised here.
    FileDigest takeNext();
    // The walk is done with the first folder queued. When it took all its files, the folders
    // queued behind it go on being read; otherwise (the walk was stopped) all are dropped.
    void leaveFolder();
    // Drops every queued folder and waits until no helper uses any of them. Harmless when none.
    void clear();

private:
    struct QueuedFolder {
        platform::OpenFolder* folder = nullptr;
        const platform::FolderListing* entries = nullptr;
        std::size_t nextEntry = 0; // where the search for the next file to claim goes on
        std::size_t files = 0;     // entries that are files
        std::size_t filesLeft = 0; // files the walk has not taken yet
    };

    // The digest of one file. The file claimed n-th uses slot n % Lookahead, which is free again
    // once the walk has taken the file claimed Lookahead before: no file is claimed further
    // ahead than that.
    struct Slot {
        bool done = false;   // the digest is here, or failed
        bool failed = false; // digesting raised an exception
        platform::OpenFolder* folder = nullptr;
        platform::FolderListing::Entry entry;
        FileDigest digest;
    };

    // Whether a file may be claimed now: one is left in the queue and its slot is free. Moves
    // the claim position past subfolders and past folders with no file left to claim.
    bool claimable();
    // Claims the next file and digests it with the lock released; the slot is its claimer's
    // alone until it is done. A spare helper (`spare`) wakes another first when more files are
    // claimable.
    void digestNext(std::unique_lock<std::mutex>& lock, FileDigester& digester, bool spare = false);
    // Starts helpers until there are `count`, or as many as the system gives.
    void startHelpers(std::size_t count);
    // The first helper reads whenever a file is claimable; the spare ones only while reads
    // are slow.
    void helperLoop(bool spare);
    // After each digest: whether the spare helpers should read, from whether its read waited
    // for the storage or it took whole-file digests.
    void noteRead(bool waited, bool digested);
    // Forgets every queued folder; the lock is held and no helper is busy.
    void reset();

    FileDigester& m_digester; // the walk's
    std::size_t m_readers;
    std::size_t m_digestReaders; // helpers started for digests alone

    std::mutex m_mutex; // guards everything below but the digest of a slot being made
    std::condition_variable m_helperWake; // for the first helper: a file became claimable,
                                          // or the helpers must quit
    std::condition_variable m_spareWake;  // the same for the spare helpers
    std::condition_variable m_walkWake;   // a helper finished the file the walk waits for, or
                                          // the last busy helper finished while clearing
    std::deque<QueuedFolder> m_queue;     // the walk's folder first
    std::size_t m_claimFolder = 0;        // the queued folder files are claimed from
    std::array<Slot, Lookahead> m_slots;
    std::size_t m_next = 0;      // files claimed so far
    std::size_t m_taken = 0;     // files the walk has taken
    std::size_t m_busy = 0;      // helpers digesting a file
    bool m_clearing = false;     // clear() waits for the busy helpers
    bool m_sparesRead = false;   // reads have been slow
    std::size_t m_quickRun = 0;  // files read since the last slow one
    std::size_t m_slowReads = 0; // slow reads since the last quick run
    bool m_quit = false;
    std::vector<std::thread> m_helpers; // started by the first add()
};

} // namespace trelin::engine
