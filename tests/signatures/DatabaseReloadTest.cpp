#include "CountingFileSystem.h"
#include "platform/FileWatch.h"
#include "signatures/SignatureDatabase.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#ifdef __linux__
#include <cstdio>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace trelin::signatures {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view FirstVersion = "65E3:w32.Contoh\r\n1A2B:w32.A\r\nSelesai:Selesai\r\n";

// How a case learns of changes to the file.
enum class Stamps {
    EveryLookup,         // no watch: the stamp is asked for at every lookup
    WatchWithoutSignals, // the system's watch, the change signals never enabled
    Watch,               // the system's watch with the change signals enabled
};

// Each case runs in every mode. ctest runs each case in a process of its own, so a case without
// the signals really has none; run as one program, the later cases have them all.
class DatabaseReloadTest : public ::testing::TestWithParam<Stamps> {
protected:
    void SetUp() override {
        if (GetParam() == Stamps::Watch) {
            platform::enableFileChangeSignals();
        }
    }

    CountingFileSystem files{GetParam() != Stamps::EveryLookup};
    trelin::testing::TempDir dir;
    const std::string path = dir.write("Trelin.db", FirstVersion);
    SignatureDatabase database{files, path};
};

TEST_P(DatabaseReloadTest, UnchangedFileIsParsedOnce) {
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(database.lookup(0x65E3), "w32.Contoh");
        EXPECT_EQ(database.lookup(0x1A2B), "w32.A");
        EXPECT_EQ(database.lookup(0xFFFF), "");
    }
    EXPECT_EQ(files.opens(), 1);
}

TEST_P(DatabaseReloadTest, RewrittenFileIsReadAgain) {
    ASSERT_EQ(database.lookup(0x65E3), "w32.Contoh");
    dir.write("Trelin.db", "65E3:w32.Renamed\r\nSelesai:Selesai\r\n");
    EXPECT_EQ(database.lookup(0x65E3), "w32.Renamed");
    EXPECT_EQ(database.lookup(0x1A2B), "");
    EXPECT_EQ(files.opens(), 2);

    // A rewrite that ends the file early makes the lookups of later keys fail.
    dir.write("Trelin.db", "65E3:w32.Renamed\r\n");
    EXPECT_EQ(database.lookup(0x1A2B), std::nullopt);
    EXPECT_EQ(database.lookup(0x65E3), "w32.Renamed");
}

TEST_P(DatabaseReloadTest, RewriteOfTheSameLengthIsReadAgainWhenItsTimeDiffers) {
    ASSERT_EQ(database.lookup(0x65E3), "w32.Contoh");
    const std::string sameLength = "65E3:w32.Cintoh\r\n1A2B:w32.B\r\nSelesai:Selesai\r\n";
    ASSERT_EQ(sameLength.size(), FirstVersion.size());
    dir.write("Trelin.db", sameLength);
    // The rewrite may land within the same clock tick; a modification time set an hour back makes
    // the new version certain to differ from the first in its times.
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
    EXPECT_EQ(database.lookup(0x65E3), "w32.Cintoh");
    EXPECT_EQ(database.lookup(0x1A2B), "w32.B");
}

TEST_P(DatabaseReloadTest, FileReplacedByRenameIsReadAgain) {
    ASSERT_EQ(database.lookup(0x65E3), "w32.Contoh");
    // Written while the old file still exists, the new one is another file of the same length.
    const auto next =
        dir.write("Trelin.db.new", "65E3:w32.Cintoh\r\n1A2B:w32.B\r\nSelesai:Selesai\r\n");
    fs::rename(next, path);
    EXPECT_EQ(database.lookup(0x65E3), "w32.Cintoh");
    EXPECT_EQ(database.lookup(0x1A2B), "w32.B");
    EXPECT_EQ(files.opens(), 2);
}

TEST_P(DatabaseReloadTest, LinkPointedAtAnotherFileIsReadAgain) {
    const auto first = dir.write("first.db", FirstVersion);
    const auto second = dir.write("second.db", "65E3:w32.Second\r\nSelesai:Selesai\r\n");
    const auto link = dir / "Linked.db";
    std::error_code linkError;
    fs::create_symlink(first, link, linkError);
    if (linkError) {
        GTEST_SKIP() << "symbolic links cannot be made here: " << linkError.message();
    }
    SignatureDatabase linked(files, link);
    ASSERT_EQ(linked.lookup(0x65E3), "w32.Contoh");
    fs::create_symlink(second, dir / "Linked.db.new");
    fs::rename(dir / "Linked.db.new", link);
    EXPECT_EQ(linked.lookup(0x65E3), "w32.Second");
}

TEST_P(DatabaseReloadTest, DeletedFileMakesLookupsFailUntilItReturns) {
    database.setMarkedChecksum(0xABCD);
    ASSERT_EQ(database.lookup(0x65E3), "w32.Contoh");
    ASSERT_EQ(database.lookup(0xABCD), "Permintaan User");
    fs::remove(path);
    EXPECT_EQ(database.lookup(0x65E3), std::nullopt);
    EXPECT_EQ(database.lookup(0xFFFF), std::nullopt);
    EXPECT_EQ(database.lookup(0xABCD), std::nullopt);
    EXPECT_EQ(database.failedLookups(), 3u);

    dir.write("Trelin.db", FirstVersion);
    EXPECT_EQ(database.lookup(0x65E3), "w32.Contoh");
    EXPECT_EQ(database.lookup(0xABCD), "Permintaan User");
    EXPECT_EQ(database.failedLookups(), 3u);
}

TEST_P(DatabaseReloadTest, FileReplacedByAFolderMakesLookupsFail) {
    ASSERT_EQ(database.lookup(0x65E3), "w32.Contoh");
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_EQ(database.lookup(0x65E3), std::nullopt);
    EXPECT_EQ(database.lookup(0xFFFF), std::nullopt);
}

TEST_P(DatabaseReloadTest, FolderRenamedAwayAndReplacedIsReadAgain) {
    // The database two folders down, so that both its folder and the one above can be swapped.
    const auto nested = dir.write("program/bin/Trelin.db", FirstVersion);
    SignatureDatabase deep(files, nested);
    ASSERT_EQ(deep.lookup(0x65E3), "w32.Contoh");

    fs::rename(dir / "program/bin", dir / "program/bin.old");
    dir.write("program/bin/Trelin.db", "65E3:w32.Folder\r\nSelesai:Selesai\r\n");
    EXPECT_EQ(deep.lookup(0x65E3), "w32.Folder");

    fs::rename(dir / "program", dir / "program.old");
    dir.write("program/bin/Trelin.db", "65E3:w32.Above\r\nSelesai:Selesai\r\n");
    EXPECT_EQ(deep.lookup(0x65E3), "w32.Above");
}

#ifndef _WIN32
TEST_P(DatabaseReloadTest, ChangeByAnotherProgramIsSeenOnceItHasEnded) {
    ASSERT_EQ(database.lookup(0x65E3), "w32.Contoh");
    const std::string command =
        "printf '65E3:w32.Other\\r\\nSelesai:Selesai\\r\\n' > '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(database.lookup(0x65E3), "w32.Other");
}
#endif

INSTANTIATE_TEST_SUITE_P(Stamps, DatabaseReloadTest,
                         ::testing::Values(Stamps::EveryLookup, Stamps::WatchWithoutSignals,
                                           Stamps::Watch),
                         [](const ::testing::TestParamInfo<Stamps>& param) {
                             switch (param.param) {
                             case Stamps::EveryLookup:
                                 return "EveryLookup";
                             case Stamps::WatchWithoutSignals:
                                 return "WatchedWithoutSignals";
                             case Stamps::Watch:
                                 break;
                             }
                             return "Watched";
                         });

#ifdef __linux__
// What the watch saves: while the file stays as it is, lookups do not ask for its stamp.
TEST(DatabaseWatch, UnchangedFileIsNotAskedForItsStampAgain) {
    platform::enableFileChangeSignals();
    trelin::testing::TempDir dir;
    const std::string path = dir.write("Trelin.db", FirstVersion);
    CountingFileSystem files(true);
    SignatureDatabase database(files, path);
    for (int round = 0; round < 100; ++round) {
        ASSERT_EQ(database.lookup(0x65E3), "w32.Contoh");
    }
    EXPECT_EQ(files.stamps(), 1);

    dir.write("Trelin.db", "65E3:w32.Baru\r\nSelesai:Selesai\r\n");
    EXPECT_EQ(database.lookup(0x65E3), "w32.Baru");
    EXPECT_EQ(database.lookup(0x65E3), "w32.Baru");
    EXPECT_EQ(files.stamps(), 2);
}

// The folders of the path also report what happens to their other entries (any test or program
// touching a file in /tmp): that is no change to the database.
TEST(DatabaseWatch, ChangesBesideThePathAreNoChange) {
    platform::enableFileChangeSignals();
    trelin::testing::TempDir dir;
    const std::string path = dir.write("a/b/Trelin.db", FirstVersion);
    CountingFileSystem files(true);
    SignatureDatabase database(files, path);
    ASSERT_EQ(database.lookup(0x65E3), "w32.Contoh");

    const std::string neighbour = dir.write("a/beside", "x");
    const std::string sibling =
        dir.write("a/b/Trelin.db.bak", "65E3:w32.Baru\r\nSelesai:Selesai\r\n");
    const auto anHourAgo = fs::last_write_time(neighbour) - std::chrono::hours(1);
    const std::vector<std::function<void()>> changesBeside = {
        [&] { fs::last_write_time(neighbour, anHourAgo); },
        [&] { fs::permissions(neighbour, fs::perms::owner_read); },
        [&] { fs::last_write_time(sibling, anHourAgo); },
        [&] { fs::permissions(sibling, fs::perms::owner_read); },
        [&] { fs::rename(sibling, dir / "a/b/Trelin.db.old"); },
        [&] { dir.write("a/b/new", "x"); },
        [&] { fs::remove(dir / "a/b/new"); },
        [&] { fs::create_directory(dir / "a/b/sub"); },
    };
    for (const auto& change : changesBeside) {
        change();
        for (int round = 0; round < 20; ++round) {
            ASSERT_EQ(database.lookup(0x65E3), "w32.Contoh");
        }
    }
    EXPECT_EQ(files.stamps(), 1);

    // The folder's entry of the database's own name still counts.
    fs::rename(dir / "a/b/Trelin.db.old", path);
    EXPECT_EQ(database.lookup(0x65E3), "w32.Baru");
    EXPECT_EQ(files.stamps(), 2);
}

TEST(DatabaseWatch, ADeletedFileIsLookedForAgainOnlyWhenItsFolderChanges) {
    platform::enableFileChangeSignals();
    trelin::testing::TempDir dir;
    const std::string path = dir.write("Trelin.db", FirstVersion);
    CountingFileSystem files(true);
    SignatureDatabase database(files, path);
    ASSERT_EQ(database.lookup(0x65E3), "w32.Contoh");

    fs::remove(path);
    const int stampsBefore = files.stamps();
    for (int round = 0; round < 100; ++round) {
        ASSERT_EQ(database.lookup(0x65E3), std::nullopt);
    }
    // One look after the deletion; a second where the kernel's last report came late.
    EXPECT_LE(files.stamps() - stampsBefore, 2);
    EXPECT_EQ(database.failedLookups(), 100u);

    dir.write("Trelin.db", "65E3:w32.Kembali\r\nSelesai:Selesai\r\n");
    EXPECT_EQ(database.lookup(0x65E3), "w32.Kembali");
}

// The inotify descriptors this process holds.
int inotifyDescriptors();

// A folder whose entries change before every lookup (another program's scratch files beside the
// database) makes the watch fire all the time: it gives way to the stamp check for good, and the
// database's own changes are still seen.
TEST(DatabaseWatch, AWatchThatKeepsFiringGivesWayToTheStamp) {
    platform::enableFileChangeSignals();
    trelin::testing::TempDir dir;
    const std::string path = dir.write("Trelin.db", FirstVersion);
    CountingFileSystem files(true);
    SignatureDatabase database(files, path);
    const int descriptorsBefore = inotifyDescriptors();
    for (int round = 0; round < 30; ++round) {
        dir.write("scratch" + std::to_string(round), "x");
        ASSERT_EQ(database.lookup(0x65E3), "w32.Contoh");
    }
    EXPECT_EQ(inotifyDescriptors(), descriptorsBefore);

    const int stampsBefore = files.stamps();
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(database.lookup(0x65E3), "w32.Contoh");
    }
    EXPECT_EQ(files.stamps() - stampsBefore, 10);
    dir.write("Trelin.db", "65E3:w32.Baru\r\nSelesai:Selesai\r\n");
    EXPECT_EQ(database.lookup(0x65E3), "w32.Baru");
}

int inotifyDescriptors() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == "anon_inode:inotify") {
            ++count;
        }
    }
    return count;
}

// A folder the user may pass through but not list (mode 0311 here, as 0711 is for another
// user) cannot be watched: the lookups check the stamp every time, hold no watch descriptor,
// and still see the file replaced. Root reads any folder, so the check runs in a child process
// that becomes nobody.
TEST(DatabaseWatch, AFolderThatCannotBeWatchedFallsBackToTheStamp) {
    // A child forked from here, so that the folder made below is removed by this process alone.
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    trelin::testing::TempDir dir;
    const bool root = ::geteuid() == 0;
    constexpr uid_t Nobody = 65534;
    const std::string folder = dir.makeFolder("locked");
    const std::string path = dir.write("locked/Trelin.db", FirstVersion);
    if (root) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0311), 0);
    EXPECT_EXIT(
        {
            if (root && (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 ||
                         ::setuid(Nobody) != 0 || ::prctl(PR_SET_DUMPABLE, 1) != 0)) {
                std::_Exit(10);
            }
            if (::access(folder.c_str(), R_OK) == 0) {
                std::_Exit(11); // the folder can be listed after all
            }
            platform::enableFileChangeSignals();
            const int held = inotifyDescriptors();
            CountingFileSystem files(true);
            SignatureDatabase database(files, path);
            for (int round = 0; round < 20; ++round) {
                if (database.lookup(0x65E3) != "w32.Contoh") {
                    std::_Exit(12);
                }
            }
            if (files.stamps() != 20) {
                std::_Exit(13);
            }
            if (inotifyDescriptors() != held) {
                std::_Exit(14);
            }
            const std::string next = folder + "/Trelin.db.new";
            std::FILE* out = std::fopen(next.c_str(), "wb");
            if (out == nullptr || std::fputs("65E3:w32.Baru\r\nSelesai:Selesai\r\n", out) < 0 ||
                std::fclose(out) != 0 || std::rename(next.c_str(), path.c_str()) != 0) {
                std::_Exit(15);
            }
            if (database.lookup(0x65E3) != "w32.Baru") {
                std::_Exit(16);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    ::chmod(folder.c_str(), 0755);
}

// Counts the stamps 100 lookups of an unchanged file ask for, in a new process of this test
// program that has never enabled the change signals, whatever this one did before.
int stampsWithoutChangeSignals() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int stamps = -1;
    EXPECT_EXIT(
        {
            int asked = 255;
            {
                trelin::testing::TempDir dir; // removed before the child exits
                const std::string path = dir.write("Trelin.db", FirstVersion);
                CountingFileSystem files(true);
                SignatureDatabase database(files, path);
                bool answered = true;
                for (int round = 0; round < 100 && answered; ++round) {
                    answered = database.lookup(0x65E3) == "w32.Contoh";
                }
                if (answered) {
                    asked = files.stamps();
                }
            }
            std::_Exit(asked);
        },
        [&](int status) {
            stamps = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        },
        "");
    return stamps;
}

TEST(DatabaseWatch, WithoutTheChangeSignalsEveryLookupAsksForTheStamp) {
    EXPECT_EQ(stampsWithoutChangeSignals(), 100);
}

TEST(DatabaseWatch, PathThroughALinkIsAskedForItsStampAtEveryLookup) {
    platform::enableFileChangeSignals();
    trelin::testing::TempDir dir;
    dir.write("real/Trelin.db", FirstVersion);
    fs::create_directory_symlink(dir / "real", dir / "linked");
    CountingFileSystem files(true);
    SignatureDatabase database(files, dir / "linked/Trelin.db");
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(database.lookup(0x65E3), "w32.Contoh");
    }
    EXPECT_EQ(files.stamps(), 3);
}
#endif

} // namespace
} // namespace trelin::signatures
