#include "EngineHarness.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::enginetest {
namespace {

class EngineUnreadable : public ::testing::Test, protected ScanHarness {};

std::vector<std::string> pathsOf(const std::vector<view::UnreadableEntry>& entries) {
    std::vector<std::string> paths;
    for (const auto& entry : entries) {
        paths.push_back(entry.path);
    }
    return paths;
}

// The key "0" names nothing: an empty file has no content to run, and one that could not be
// read was not examined. Neither is ever looked up, so neither can be listed (and deleted).
TEST_F(EngineUnreadable, NeitherEmptyNorUnreadableFilesAreLookedUp) {
    const std::string infected = "infected content";
    write("empty.exe", "");
    write("locked/virus.dat", infected);
    const auto refused = write("refused.dat", infected);
    write("clean.dat", "x");
    listInDatabase({{"0", "w32.Kosong"}, {keyOf(infected), "w32.Known"}});
    files.denied = {refused, withSeparator(under("locked"))};

    scan();

    EXPECT_EQ(view.rows.size(), 0u);
    EXPECT_EQ(pathsOf(view.unreadable),
              (std::vector<std::string>{refused, withSeparator(under("locked"))}));
    for (const auto& entry : view.unreadable) {
        EXPECT_EQ(entry.reason, "akses ditolak");
    }
    EXPECT_EQ(caption(Control::Status),
              "Pemeriksaan selesai, tak ada virus ditemukan. 2 tidak dapat dibaca.");
    EXPECT_EQ(summary.unreadable.size(), 2u);
}

TEST_F(EngineUnreadable, AFileGoneBeforeItIsOpenedIsNoGapAndANewScanStartsAfresh) {
    const auto vanishing = write("vanishing.exe", "gone before it is read");
    const auto refused = write("refused.exe", "refused");
    files.denied = {refused};
    scan();
    ASSERT_EQ(pathsOf(view.unreadable), std::vector<std::string>{refused});

    files.denied.clear();
    // Removed after the scanning pass listed it: nothing is left to read, so the scan is whole.
    files.beforeOpening = [&](const std::string& path) {
        if (path == vanishing) {
            ASSERT_EQ(std::remove(vanishing.c_str()), 0);
        }
    };
    scan();
    EXPECT_TRUE(view.unreadable.empty());
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, tak ada virus ditemukan.");
}

TEST_F(EngineUnreadable, AStoppedScanStillCountsWhatItCouldNotRead) {
    const auto refused = write("a-refused.exe", "refused");
    write("b.exe", "clean");
    files.denied = {refused};
    view.onYield = [&] {
        if (!view.unreadable.empty() && caption(Control::ScanButton) == view::StopCaption) {
            requestStop();
        }
    };
    scan();
    EXPECT_EQ(caption(Control::Status),
              "Proses dihentikan, tak ada virus ditemukan. 1 tidak dapat dibaca.");
}

// The database went away in the middle of the scan: the files after it were not checked
// against it, and the outcome says so; those before it keep their rows.
TEST_F(EngineUnreadable, ADatabaseLostMidScanLeavesTheChecksumDetectionIncomplete) {
    const std::string infected = "infected content";
    write("a.dat", infected);
    const auto second = write("b.dat", infected);
    write("c.dat", "clean");
    listInDatabase({{keyOf(infected), "w32.Known"}});
    files.beforeOpening = [&](const std::string& path) {
        if (path == second) {
            ASSERT_EQ(std::remove(databasePath.c_str()), 0);
        }
    };

    scan();

    EXPECT_EQ(rowPaths(), std::vector<std::string>{under("a.dat")});
    EXPECT_EQ(summary.failedLookups, 2u);
    EXPECT_EQ(caption(Control::Status),
              "Pemeriksaan selesai, 1 virus ditemukan. Deteksi CRC tidak berjalan lengkap.");

    // Back in place: the next scan is whole again.
    files.beforeOpening = nullptr;
    listInDatabase({{keyOf(infected), "w32.Known"}});
    scan();
    EXPECT_EQ(summary.failedLookups, 0u);
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, 2 virus ditemukan.");
}

} // namespace
} // namespace trelin::enginetest
