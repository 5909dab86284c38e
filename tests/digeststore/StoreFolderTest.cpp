/*
 * Checks the store as it lives on disk: opening its folder, loading, saving, setting a damaged
 * file aside and keeping entries when several processes save. The usual path is openStoreFolder,
 * then load, then inserts into the loaded store, then save, which brings the store's own changes
 * together with what is on disk by then. Because of that the tests care about what happened to the
 * file between a load and its save. On POSIX systems, forked children also hold the lock, save at
 * the same time, or get killed in the middle of a save.
 */
#include "digeststore/StoreFolder.h"

#include "StoreSamples.h"
#include "platform/NativeServices.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include "platform/StepProbe.h"
#include "support/StepKill.h"

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace trelin::digeststore {
namespace {

namespace fs = std::filesystem;
using testing::LaterFloor;
using testing::sampleDigests;
using testing::sampleStamp;
using trelin::testing::TempDir;

constexpr Day Today = 20'600;
// The tables' version the stores are made for. Loading with another number yields an empty store.
constexpr std::uint32_t Tables = 3;

StoredDigest digestWithCrc(std::uint32_t crc) {
    StoredDigest digest;
    digest.contents.crc = crc;
    return digest;
}

// Gives each test a temporary folder of its own, with helpers that go through the disk each time,
// so a check sees what was really written and not what some store still holds in memory.
class StoreFolderTest : public ::testing::Test {
protected:
    std::string folderPath() const { return dir / "cache/trelin"; }
    std::string storePath() const { return dir / "cache/trelin/Sidik-File.dat"; }

    // Each call opens the folder anew. Opening also clears away what a killed save left behind,
    // which the last test relies on.
    std::unique_ptr<StoreFolder> opened() {
        auto opening = openStoreFolder(files, folderPath());
        EXPECT_EQ(opening.problem, StoreFolderProblem::None);
        return std::move(opening.folder);
    }

    // A store of `count` files from `firstInode` on, saved.
    void saveFiles(std::uint64_t firstInode, std::uint64_t count, Day day = Today) {
        auto folder = opened();
        auto load = folder->load(Tables);
        for (std::uint64_t inode = firstInode; inode < firstInode + count; ++inode) {
            ASSERT_TRUE(load.store.insert(sampleStamp(inode),
                                          digestWithCrc(static_cast<std::uint32_t>(inode)),
                                          LaterFloor, day));
        }
        ASSERT_EQ(folder->save(load.store, day, std::chrono::seconds(30)), StoreSaving::Saved);
    }

    // The files of the store on disk, by inode; every one must hold its own checksum.
    std::set<std::uint64_t> inodesStored() {
        auto load = opened()->load(Tables);
        EXPECT_EQ(load.note, StoreLoadNote::Read);
        std::set<std::uint64_t> inodes;
        for (const auto& record : load.store.records()) {
            EXPECT_EQ(digestOf(record),
                      digestWithCrc(static_cast<std::uint32_t>(record.stamp.inode)));
            inodes.insert(record.stamp.inode);
        }
        return inodes;
    }

    TempDir dir;
    platform::NativeFileSystem files;
};

// The end is left out: range(1, 3) gives 1, 2 and 3, and a count of zero gives an empty set.
std::set<std::uint64_t> range(std::uint64_t first, std::uint64_t count) {
    std::set<std::uint64_t> inodes;
    for (std::uint64_t inode = first; inode < first + count; ++inode) {
        inodes.insert(inode);
    }
    return inodes;
}

TEST_F(StoreFolderTest, ReadsBackWhatItSavedInAFolderOfItsOwn) {
    auto folder = opened();
    auto load = folder->load(Tables);
    EXPECT_EQ(load.note, StoreLoadNote::Missing);
    EXPECT_EQ(load.store.size(), 0U);
    // An untouched empty store must not create a file: a missing store stays missing until there
    // is something to keep.
    EXPECT_EQ(folder->save(load.store, Today), StoreSaving::NothingToSave);
    EXPECT_FALSE(fs::exists(trelin::testing::nativePath(storePath())));
    const auto samples = sampleDigests();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_TRUE(load.store.insert(sampleStamp(i + 1), samples[i].digest, LaterFloor, Today));
    }
    ASSERT_EQ(folder->save(load.store, Today), StoreSaving::Saved);
#ifndef _WIN32
    // The folder and the store are for their owner alone; no other user may list or read them.
    EXPECT_EQ(trelin::testing::fileMode(folderPath()), 0700U);
    EXPECT_EQ(trelin::testing::fileMode(storePath()), 0600U);
#endif
    auto again = opened()->load(Tables);
    ASSERT_EQ(again.note, StoreLoadNote::Read);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(again.store.peek(sampleStamp(i + 1)), samples[i].digest) << samples[i].name;
    }
    // Nothing changed since: nothing is written.
    const auto before = trelin::testing::readFileBytes(storePath());
    // The store was loaded through one folder object and is saved through another. What decides is
    // the store's own changed mark, which a load leaves unset.
    EXPECT_EQ(opened()->save(again.store, Today), StoreSaving::NothingToSave);
    EXPECT_EQ(trelin::testing::readFileBytes(storePath()), before);
}

TEST_F(StoreFolderTest, AStoreOfOtherTablesServesNothingAndIsReplaced) {
    saveFiles(1, 3);
    auto folder = opened();
    auto load = folder->load(Tables + 1);
    EXPECT_EQ(load.note, StoreLoadNote::OtherTables);
    EXPECT_EQ(load.store.size(), 0U);
    // Something has to be inserted, or the save would find nothing to write and the old file would
    // stay.
    ASSERT_TRUE(load.store.insert(sampleStamp(9), digestWithCrc(9), LaterFloor, Today));
    ASSERT_EQ(folder->save(load.store, Today), StoreSaving::Saved);
    auto again = opened()->load(Tables + 1);
    ASSERT_EQ(again.note, StoreLoadNote::Read);
    // Just the new entry: the save must not merge in the three records made for the other tables,
    // though they were still on disk when it began.
    EXPECT_EQ(again.store.size(), 1U);
}

TEST_F(StoreFolderTest, ADamagedStoreIsSetAsideWholeAndMadeAnew) {
    // The empty file matters as a case of its own: it exists, so it counts as damaged and not as
    // missing.
    const std::string damaged[] = {"", "not a store at all", "TRLNDGST\1\0\0\0garbage"};
    for (const auto& bytes : damaged) {
        SCOPED_TRACE("damaged store of " + std::to_string(bytes.size()) + " bytes");
        saveFiles(1, 2);
        {
            // The stream lives in a block of its own so that it is closed, and its bytes are on
            // disk, before the folder is opened.
            std::ofstream(trelin::testing::nativePath(storePath()),
                          std::ios::binary | std::ios::trunc)
                << bytes;
        }
        auto folder = opened();
        auto load = folder->load(Tables);
        EXPECT_EQ(load.note, StoreLoadNote::SetAside);
        EXPECT_NE(load.damage, StoreDamage::None);
        EXPECT_EQ(load.store.size(), 0U);
        // The damaged file is moved, not copied, so nothing is left under the store's name until
        // the next save.
        EXPECT_FALSE(fs::exists(trelin::testing::nativePath(storePath())));
        // The one set aside before makes room for it.
        EXPECT_EQ(trelin::testing::readFileBytes(dir / "cache/trelin/Sidik-File.rusak"), bytes);
        ASSERT_TRUE(load.store.insert(sampleStamp(5), digestWithCrc(5), LaterFloor, Today));
        ASSERT_EQ(folder->save(load.store, Today), StoreSaving::Saved);
        // The inodes 1 and 2 are gone for good. Nothing is salvaged from a damaged file, not even
        // entries it held while it was sound.
        EXPECT_EQ(inodesStored(), range(5, 1));
    }
}

TEST_F(StoreFolderTest, AFileDamagedBetweenLoadAndSaveIsSetAsideAndNotMergedWith) {
    saveFiles(1, 2);
    auto folder = opened();
    auto load = folder->load(Tables);
    ASSERT_TRUE(load.store.insert(sampleStamp(7), digestWithCrc(7), LaterFloor, Today));
    {
        // Appending to the file after a good load makes it fail when the save reads it again to
        // merge.
        std::ofstream(trelin::testing::nativePath(storePath()), std::ios::binary | std::ios::app)
            << "tail";
    }
    ASSERT_EQ(folder->save(load.store, Today), StoreSaving::Saved);
    // Only 7 is left, although 1 and 2 were loaded. A save adds the store's own changes to what
    // the disk holds; the loaded entries were unchanged and the file they came from has been set
    // aside.
    EXPECT_EQ(inodesStored(), range(7, 1));
    EXPECT_TRUE(fs::exists(trelin::testing::nativePath(dir / "cache/trelin/Sidik-File.rusak")));
}

TEST_F(StoreFolderTest, SavesOfTwoCopiesLoadedTogetherLoseNoEntry) {
    saveFiles(1, 10);
    auto first = opened();
    auto second = opened();
    auto a = first->load(Tables);
    auto b = second->load(Tables);
    ASSERT_TRUE(a.store.insert(sampleStamp(100), digestWithCrc(100), LaterFloor, Today));
    ASSERT_TRUE(b.store.insert(sampleStamp(200), digestWithCrc(200), LaterFloor, Today));
    ASSERT_EQ(first->save(a.store, Today), StoreSaving::Saved);
    // The second store was loaded before the first was saved and knows nothing of inode 100. It
    // has to read the file again while saving, or it would overwrite that entry.
    ASSERT_EQ(second->save(b.store, Today), StoreSaving::Saved);
    auto expected = range(1, 10);
    expected.insert({100, 200});
    EXPECT_EQ(inodesStored(), expected);
    // And the second holds it all now, so its next save loses nothing either.
    EXPECT_EQ(b.store.size(), expected.size());
}

TEST_F(StoreFolderTest, ASaveDropsWhatNoScanMetForThirtyDays) {
    // Each save uses its own day, so the drop happens in the last one. On Today the three groups
    // are 31, 30 and 0 days old: inodes 1 to 3 go, while 10, just at the limit, stays with 20.
    saveFiles(1, 3, Today - KeptUnseenDays - 1);
    saveFiles(10, 1, Today - KeptUnseenDays);
    saveFiles(20, 1, Today);
    EXPECT_EQ(inodesStored(), (std::set<std::uint64_t>{10, 20}));
}

TEST(StoreFolderPlace, IsRefusedWhenItIsNoFolderOfTheUsersOwn) {
    TempDir dir;
    platform::NativeFileSystem files;
    EXPECT_EQ(openStoreFolder(files, "").problem, StoreFolderProblem::NoPlace);
    dir.write("file/trelin", "a file where the folder should be");
    EXPECT_EQ(openStoreFolder(files, dir / "file/trelin").problem, StoreFolderProblem::NotAFolder);
    // The folders above it are made when missing.
    const auto made = openStoreFolder(files, dir / "new/cache/trelin");
    EXPECT_EQ(made.problem, StoreFolderProblem::None);
    EXPECT_TRUE(fs::is_directory(trelin::testing::nativePath(dir / "new/cache/trelin")));
#ifndef _WIN32
    dir.makeFolder("elsewhere");
    dir.makeFolder("link");
    fs::create_directory_symlink(dir / "elsewhere", dir / "link/trelin");
    // The store's folder itself must not be a link, even one that leads to a proper folder.
    EXPECT_EQ(openStoreFolder(files, dir / "link/trelin").problem, StoreFolderProblem::Link);
    // A cache folder that is itself a link above it is the user's choice: followed.
    fs::create_directory_symlink(dir / "elsewhere", dir / "moved-cache");
    EXPECT_EQ(openStoreFolder(files, dir / "moved-cache/trelin").problem, StoreFolderProblem::None);
    EXPECT_TRUE(fs::is_directory(dir / "elsewhere/trelin"));
#endif
}

#ifndef _WIN32
TEST_F(StoreFolderTest, ASaveGivesUpWhileAnotherCopyHoldsTheLockAndLeavesTheStoreAsItWas) {
    saveFiles(1, 2);
    const auto before = trelin::testing::readFileBytes(storePath());
    // Two pipes set the order: over `ready` the child says that it holds the lock, and over
    // `release` the parent lets it go.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Opened without being created, so the lock file must be there from the save above. The
        // lock ends with the child, whose _exit also skips the destructors of the objects it got
        // from the fork.
        const int lock = ::open((dir / "cache/trelin/Sidik-File.kunci").c_str(), O_RDONLY);
        ::flock(lock, LOCK_EX);
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has the lock; without this the save below could get there first and
    // succeed.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    auto folder = opened();
    // Loading must not wait for the lock. If it did, the test would hang, as the child lets go
    // only after the write further down.
    auto load = folder->load(Tables);
    ASSERT_TRUE(load.store.insert(sampleStamp(9), digestWithCrc(9), LaterFloor, Today));
    EXPECT_EQ(folder->save(load.store, Today, std::chrono::milliseconds(100)), StoreSaving::Busy);
    EXPECT_EQ(trelin::testing::readFileBytes(storePath()), before);
    ASSERT_EQ(::write(release[1], &byte, 1), 1);
    int status = 0;
    // Waiting for the child's end makes sure the lock is free before the next try. The refused
    // save kept the store's changes, so the same store can simply be saved again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(folder->save(load.store, Today), StoreSaving::Saved);
    EXPECT_EQ(inodesStored(), (std::set<std::uint64_t>{1, 2, 9}));
    for (int fd : {ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
}

TEST_F(StoreFolderTest, ProcessesSavingAtOnceLoseNoEntry) {
    saveFiles(1, 1);
    constexpr int Children = 4;
    constexpr int Rounds = 5;
    constexpr std::uint64_t PerRound = 200;
    int start[2];
    // A shared starting gate: nothing is ever written to it. A read returns when the last write
    // end is closed, which is why each child closes its own copy first and the parent closes its
    // copy after the last fork.
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < Children; ++c) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(start[1]);
            char byte = 0;
            (void)!::read(start[0], &byte, 1); // all start together once the pipe closes
            platform::NativeFileSystem childFiles;
            for (int round = 0; round < Rounds; ++round) {
                auto folder = openStoreFolder(childFiles, folderPath()).folder;
                auto load = folder->load(Tables);
                // Gives each child and round inodes of its own. Child 1 in round 2 starts at 1000
                // + (1 * 5 + 2) * 200 = 2400 and ends at 2599, so a lost save shows as a gap of
                // 200.
                const std::uint64_t first = 1000 + (static_cast<std::uint64_t>(c) * Rounds +
                                                    static_cast<std::uint64_t>(round)) *
                                                       PerRound;
                for (std::uint64_t inode = first; inode < first + PerRound; ++inode) {
                    load.store.insert(sampleStamp(inode),
                                      digestWithCrc(static_cast<std::uint32_t>(inode)), LaterFloor,
                                      Today);
                }
                // The long wait lets a save queue behind the others instead of ending as busy. A
                // failure is told through the exit status, since the parent does not see checks
                // that fail in a child.
                if (folder->save(load.store, Today, std::chrono::seconds(60)) !=
                    StoreSaving::Saved) {
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 4 * 5 * 200 = 4000 inodes, 1000 to 4999, besides the one saved at the start.
    auto expected = range(1000, Children * Rounds * PerRound);
    expected.insert(1);
    EXPECT_EQ(inodesStored(), expected);
}

using trelin::testing::killAtStep;
using trelin::testing::recordStep;
using trelin::testing::stepsLeft;
using trelin::testing::stepsSeen;

// Runs one save to learn the names of its steps, then repeats it once for each step in a child
// that is killed there. After each kill the store must be either the old or the new one in full.
TEST_F(StoreFolderTest, KilledAtAnyStepOfASaveTheOldStoreOrTheNewOneStaysWhole) {
    const auto save = [&] { saveFiles(50, 5); };
    // Each run has to start from the same store, or its steps would not match those recorded in
    // the first run.
    const auto reset = [&] {
        fs::remove_all(trelin::testing::nativePath(folderPath()));
        saveFiles(1, 3);
    };
    reset();
    stepsSeen.clear();
    platform::setStepProbe(recordStep);
    save();
    platform::setStepProbe(nullptr);
    // Makes sure the probe really saw the encoding and the renaming; with an empty list of steps
    // the loop below would pass without testing anything.
    ASSERT_THAT(stepsSeen, ::testing::Contains("digests:encoded"));
    ASSERT_THAT(stepsSeen, ::testing::Contains("replace:renamed"));
    const auto oldStore = range(1, 3);
    auto newStore = oldStore;
    // The save merges into the old store, so the new one holds 1 to 3 as well as 50 to 54.
    newStore.merge(range(50, 5));

    for (std::size_t stop = 1; stop <= stepsSeen.size(); ++stop) {
        SCOPED_TRACE("killed at " + stepsSeen[stop - 1]);
        reset();
        const pid_t child = ::fork();
        if (child == 0) {
            // Set after the fork, so the count and the probe apply to the child alone and the
            // parent's checks run undisturbed.
            stepsLeft = static_cast<int>(stop);
            platform::setStepProbe(killAtStep);
            save();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A normal exit would mean that the save ended before it reached this step, and that
        // nothing was tested.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // This also opens the folder again, which clears up the leftovers, so it has to come
        // before the look at the names.
        EXPECT_THAT(inodesStored(), ::testing::AnyOf(oldStore, newStore));
        // What the killed save left half done goes at the next opening.
        for (const auto& name : trelin::testing::namesIn(folderPath())) {
            EXPECT_THAT(name, ::testing::AnyOf("Sidik-File.dat", "Sidik-File.kunci"));
        }
    }
}
#endif

} // namespace
} // namespace trelin::digeststore
