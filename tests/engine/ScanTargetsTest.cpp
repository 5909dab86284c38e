// A scan of several targets: folders one after another and files named alone, one result list
// and one summary; a target that cannot be scanned is an unreadable entry with its reason.

#include "EngineHarness.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace trelin::enginetest {
namespace {

class ScanTargets : public ::testing::Test, protected ScanHarness {};

const std::string Infected = "infected content";

TEST_F(ScanTargets, FoldersAndFilesAreScannedInTheirOrderIntoOneSummary) {
    listInDatabase({{keyOf(Infected), "w32.Known"}});
    const auto first = write("a/deep/virus.exe", Infected);
    write("a/clean.txt", "clean");
    write("b/clean.txt", "clean");
    const auto alone = write("c/alone.dat", Infected);
    write("c/not-named.dat", Infected); // beside the named file: not scanned

    scan(std::vector<std::string>{under("b"), alone, under("a")});

    EXPECT_EQ(rowPaths(), (std::vector<std::string>{alone, first}));
    EXPECT_EQ(summary.counted, 4u);
    EXPECT_EQ(summary.examined, 4u);
    EXPECT_EQ(summary.found, 2u);
    EXPECT_TRUE(summary.unreadable.empty());
    EXPECT_FALSE(summary.stopped);
    // The row of the file named alone carries the identity of the very file examined.
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0].stamp, files.pathInfo(alone)->stamp);
    EXPECT_EQ(caption(Control::FoundCount), "2");
}

TEST_F(ScanTargets, WhatCannotBeScannedIsUnreadableWithItsReason) {
    listInDatabase({{keyOf(Infected), "w32.Known"}});
    const auto real = write("real/virus.exe", Infected);
    ASSERT_EQ(::symlink(real.c_str(), under("link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink(under("real").c_str(), under("link-to-folder").c_str()), 0);
    ASSERT_EQ(::mkfifo(under("fifo").c_str(), 0600), 0);
    struct Case {
        std::string target;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {under("missing"), "tidak ditemukan"},
        {under("link-to-file"), "bukan folder atau file biasa"},
        {under("link-to-folder"), "bukan folder atau file biasa"},
        {under("fifo"), "bukan folder atau file biasa"},
        {under("link-to-folder/virus.exe"), "ada tautan simbolis di jalurnya"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        scan(std::vector<std::string>{c.target, real});
        ASSERT_EQ(view.unreadable.size(), 1u);
        EXPECT_EQ(view.unreadable[0].path, c.target);
        EXPECT_EQ(view.unreadable[0].reason, c.reason);
        EXPECT_EQ(summary.unreadable.size(), 1u);
        // The rest is scanned all the same.
        EXPECT_EQ(rowPaths(), std::vector<std::string>{real});
        EXPECT_EQ(caption(Control::Status),
                  "Pemeriksaan selesai, 1 virus ditemukan. 1 tidak dapat dibaca.");
    }
}

TEST_F(ScanTargets, AFileNamedAloneInTheQuarantineIsCountedButNeverRead) {
    listInDatabase({{keyOf(Infected), "w32.Known"}});
    quarantine = tmp.makeFolder("Karantina");
    ASSERT_EQ(::chmod(quarantine.c_str(), 0700), 0);
    const auto held = tmp.write("Karantina/virus.exe_vir", Infected);

    scan(std::vector<std::string>{held});

    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(summary.examined, 1u);
    EXPECT_TRUE(summary.unreadable.empty());
}

TEST_F(ScanTargets, AFileReplacedByALinkAfterItWasNamedIsNeverFollowed) {
    listInDatabase({{keyOf(Infected), "w32.Known"}});
    const auto outside = tmp.write("outside/virus.exe", Infected);
    const auto named = write("named.exe", "clean");
    // Swapped once the counting pass is over, before the scanning pass opens it.
    struct Swap final : engine::ScanObserver {
        std::string named, outside;
        void counted(std::uint64_t) override {
            ASSERT_EQ(::unlink(named.c_str()), 0);
            ASSERT_EQ(::symlink(outside.c_str(), named.c_str()), 0);
        }
    } swap;
    swap.named = named;
    swap.outside = outside;
    stop.clear();
    summary = engine().scan(std::vector<std::string>{named}, swap, stop);

    // Met as the walk meets a link in a folder: counted and examined, never opened.
    EXPECT_EQ(summary.found, 0u);
    EXPECT_EQ(summary.examined, 1u);
    EXPECT_TRUE(summary.unreadable.empty());
}

// The files of one folder named one after another share its open folder within a pass; the
// scanning pass opens it afresh, so a folder swapped for a link after the count leads nowhere.
TEST_F(ScanTargets, FilesOfAFolderSwappedForALinkBetweenThePassesAreNotReadThroughIt) {
    listInDatabase({{keyOf(Infected), "w32.Known"}});
    const auto first = write("folder/one.exe", "clean");
    const auto second = write("folder/two.exe", "clean");
    tmp.write("elsewhere/one.exe", Infected);
    tmp.write("elsewhere/two.exe", Infected);
    struct Swap final : engine::ScanObserver {
        std::string folder, moved, elsewhere;
        void counted(std::uint64_t) override {
            ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
            ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
        }
    } swap;
    swap.folder = under("folder");
    swap.moved = under("moved");
    swap.elsewhere = tmp / "elsewhere";
    stop.clear();
    summary = engine().scan(std::vector<std::string>{first, second}, swap, stop);

    EXPECT_EQ(summary.counted, 2u);
    EXPECT_EQ(summary.found, 0u);
    ASSERT_EQ(summary.unreadable.size(), 2u);
    EXPECT_EQ(summary.unreadable[0].path, first);
    EXPECT_EQ(summary.unreadable[1].path, second);
    EXPECT_EQ(summary.unreadable[0].reason, "berubah saat diperiksa");
}

} // namespace
} // namespace trelin::enginetest
