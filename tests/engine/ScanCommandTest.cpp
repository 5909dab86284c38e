/*
 * Runs whole scans over small folders and checks what they leave in the window: captions, rows,
 * progress, beeps and button states. A scan makes two passes, one that counts the files and one
 * that examines them, and it hands control back through view.onYield, so the tests use that hook
 * to look at a running scan or to stop it. files.beforeListing is called ahead of a folder
 * listing, which lets a test change the folder between the passes. Both hooks have to be set
 * before scan(), which returns only once the scan has ended.
 */
#include "EngineHarness.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::enginetest {
namespace {

// Content the string detector names w32.service.exe in a file called *.exe.
std::string infected() {
    return contentWith(virusRow(1).pattern, 64);
}

// GoogleTest builds a new fixture for each test, so view.yields, view.beeps and the recorded paths
// start afresh per test but add up over several scans within one.
class EngineScanCommand : public ::testing::Test, protected ScanHarness {
protected:
    // Everything a scan can leave behind in the window.
    struct Snapshot {
        std::array<std::string, view::ControlCount> captions;
        std::vector<std::string> rows;
        int progress = 0;
        bool operator==(const Snapshot&) const = default;
    };

    Snapshot snapshot() const {
        Snapshot shot;
        for (std::size_t i = 0; i < view::ControlCount; ++i) {
            shot.captions[i] = view.caption(static_cast<Control>(i));
        }
        shot.rows = rowPaths();
        shot.progress = view.progress;
        return shot;
    }

    // True only when all three are enabled, so a false result does not prove that all are
    // disabled; a test for that has to ask for each button.
    bool buttonsEnabled() const {
        return view.enabled(Control::DeleteButton) && view.enabled(Control::MenuButton) &&
               view.enabled(Control::QuarantineButton);
    }
};

TEST_F(EngineScanCommand, EmptyFolderCompletesWithNothingFound) {
    // Leftovers of an earlier scan, put here so that the zeros below prove a reset and not just an
    // untouched window.
    view.setProgress(40);
    view.setCaption(Control::PercentComplete, "40 % Complete...");

    scan();

    EXPECT_EQ(summary.folder, root);
    EXPECT_EQ(caption(Control::TotalCount), "0");
    EXPECT_EQ(caption(Control::ExaminedCount), "0");
    EXPECT_EQ(caption(Control::FoundCount), "0");
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, tak ada virus ditemukan.");
    // With no files there is no share to work out: the scan completes at 0 %, not at 100 %.
    EXPECT_EQ(view.progress, 0);
    EXPECT_EQ(caption(Control::PercentComplete), "0 % Complete...");
    EXPECT_EQ(view.beeps, 0);
    EXPECT_EQ(caption(Control::ScanButton), "Scan");
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_FALSE(engine().scanRunning());
}

TEST_F(EngineScanCommand, CompleteScanWithDetectionsReportsTheRowsAndBeeps) {
    write("a.exe", infected());
    write("b.exe", infected());
    // This file is found through its key in the database, whatever its name, while the two .exe
    // files are found by the string detector.
    const std::string listed = "content listed in the database";
    write("c.dat", listed);
    write("d.txt", "clean");
    listInDatabase({{keyOf(listed), "w32.Listed"}});

    std::vector<std::string> scanCaptions;
    int yieldsWithButtonsEnabled = 0;
    view.onYield = [&] {
        scanCaptions.push_back(caption(Control::ScanButton));
        // Any one enabled button counts as a failure here, which is why buttonsEnabled(), true
        // only for all three, is not used.
        if (view.enabled(Control::DeleteButton) || view.enabled(Control::MenuButton) ||
            view.enabled(Control::QuarantineButton)) {
            ++yieldsWithButtonsEnabled;
        }
        EXPECT_TRUE(engine().scanRunning());
    };
    scan();

    // Without this check a scan that did not yield would compare two empty lists below and pass.
    ASSERT_FALSE(scanCaptions.empty());
    EXPECT_EQ(scanCaptions, std::vector<std::string>(scanCaptions.size(), "Stop"));
    EXPECT_EQ(yieldsWithButtonsEnabled, 0);
    EXPECT_EQ(rowPaths(),
              (std::vector<std::string>{under("a.exe"), under("b.exe"), under("c.dat")}));
    EXPECT_EQ(caption(Control::FoundCount), "3");
    EXPECT_EQ(caption(Control::TotalCount), "4");
    EXPECT_EQ(caption(Control::ExaminedCount), "4");
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, 3 virus ditemukan.");
    // One beep for the whole scan, not one for each of the three detections.
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(view.progress, 100);
    EXPECT_EQ(caption(Control::ScanButton), "Scan");
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_FALSE(engine().scanRunning());
}

TEST_F(EngineScanCommand, SecondScanStartsFromAResetWindow) {
    write("a.exe", infected());
    write("b.exe", infected());
    const std::string second = tmp.makeFolder("second");
    tmp.write("second/clean.txt", "nothing here");
    scan();
    ASSERT_EQ(caption(Control::FoundCount), "2");

    bool firstYieldSeen = false;
    view.onYield = [&] {
        // Only the first yield shows the window as the reset left it; later ones may already carry
        // the second scan's counts.
        if (firstYieldSeen) {
            return;
        }
        firstYieldSeen = true;
        EXPECT_EQ(view.rowCount(), 0u);
        EXPECT_EQ(caption(Control::TotalCount), "0");
        EXPECT_EQ(caption(Control::ExaminedCount), "0");
        EXPECT_EQ(caption(Control::FoundCount), "0");
        EXPECT_EQ(caption(Control::PercentComplete), "0 % Complete...");
        EXPECT_EQ(view.progress, 0);
    };
    scan(second);

    EXPECT_TRUE(firstYieldSeen);
    EXPECT_EQ(summary.folder, second);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(caption(Control::TotalCount), "1");
    EXPECT_EQ(caption(Control::ExaminedCount), "1");
    EXPECT_EQ(caption(Control::FoundCount), "0");
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, tak ada virus ditemukan.");
    EXPECT_EQ(view.beeps, 1); // only the first scan's
}

TEST_F(EngineScanCommand, StopDuringCountingKeepsTheCountSoFarAndExaminesNothing) {
    // Ten files, a.exe to j.exe, so that a stop at the fourth yield falls well inside the counting
    // pass.
    for (char letter = 'a'; letter < 'k'; ++letter) {
        write(std::string(1, letter) + ".exe", infected());
    }
    view.onYield = [&] {
        if (view.yields == 4) {
            requestStop();
        }
    };
    scan();

    // The pass yields once per file here and ends at the yield that asked for the stop: four of
    // the ten files are counted.
    EXPECT_EQ(caption(Control::TotalCount), "4");
    EXPECT_EQ(caption(Control::ExaminedCount), "0");
    EXPECT_TRUE(view.appendedPaths.empty());
    // Counting works from the folder listing alone, so no file has been opened yet.
    EXPECT_TRUE(files.opened.empty());
    // A stopped scan begins its status with "Proses dihentikan", a completed one with "Pemeriksaan
    // selesai".
    EXPECT_EQ(caption(Control::Status), "Proses dihentikan, tak ada virus ditemukan.");
    EXPECT_EQ(view.progress, 0);
    EXPECT_EQ(view.beeps, 0);
    EXPECT_EQ(caption(Control::ScanButton), "Scan");
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_FALSE(engine().scanRunning());
}

TEST_F(EngineScanCommand, StopDuringScanningKeepsTheRowsFound) {
    for (const char* name : {"a.exe", "b.exe", "c.exe", "d.exe"}) {
        write(name, infected());
    }
    view.onYield = [&] {
        // The button returns to "Scan" once a stop is asked for, so the caption check keeps later
        // yields, where the count is still 2, from asking again.
        if (caption(Control::ExaminedCount) == "2" && caption(Control::ScanButton) == "Stop") {
            requestStop();
        }
    };
    scan();

    EXPECT_EQ(rowPaths(), (std::vector<std::string>{under("a.exe"), under("b.exe")}));
    EXPECT_EQ(files.opened, rowPaths());
    EXPECT_EQ(caption(Control::FoundCount), "2");
    EXPECT_EQ(caption(Control::ExaminedCount), "2");
    EXPECT_EQ(caption(Control::TotalCount), "4");
    EXPECT_EQ(caption(Control::Status), "Proses dihentikan, 2 virus ditemukan.");
    // A stop clears the bar but leaves the percent label where it was: 2 of 4 files, so 50 %.
    EXPECT_EQ(view.progress, 0);
    EXPECT_EQ(caption(Control::PercentComplete), "50 % Complete...");
    // A stopped scan does not beep, even with two detections.
    EXPECT_EQ(view.beeps, 0);
}

// While a stopped scan unwinds its folders, neither another stop nor another scan changes
// anything; once it has unwound, a scan starts again.
TEST_F(EngineScanCommand, NothingStartsWhileAStoppedScanUnwinds) {
    for (const char* name : {"x1.exe", "x2.exe", "x3.exe"}) {
        // Two folders deep, so that the walk still has folders to leave, and yields while leaving
        // them, after the stop.
        write(std::string("d1/d2/") + name, infected());
    }
    const std::string other = tmp.makeFolder("other");
    tmp.write("other/o.exe", infected());

    int presses = 0;
    bool runningAtSecondPress = false;
    view.onYield = [&] {
        // presses goes from 0 to 1 at the first examined file and from 1 to 2 at the next yield.
        // The else keeps the second attempt out of the yield that made the first stop.
        if (presses == 0 && caption(Control::ExaminedCount) == "1") {
            ++presses;
            requestStop();
        } else if (presses == 1) {
            ++presses;
            // The button already reads "Scan" at this point, yet the scan is still running: the
            // caption does not tell that it has ended.
            runningAtSecondPress = engine().scanRunning();
            requestStop();
            scan(other); // while the walk still unwinds its folders
            EXPECT_EQ(caption(Control::ScanButton), "Scan");
        }
    };
    scan();

    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(runningAtSecondPress);
    EXPECT_EQ(summary.folder, root);
    // Had the nested scan started, o.exe from the other folder could have been listed as well.
    EXPECT_EQ(rowPaths(), std::vector<std::string>{under("d1/d2/x1.exe")});
    EXPECT_EQ(caption(Control::Status), "Proses dihentikan, 1 virus ditemukan.");
    EXPECT_FALSE(engine().scanRunning());

    // Once unwound, a scan starts again, and a stop asked for between scans stops nothing.
    view.onYield = nullptr;
    requestStop();
    scan(other);
    EXPECT_EQ(summary.folder, other);
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, 1 virus ditemukan.");
}

TEST_F(EngineScanCommand, FileDeletedBetweenThePassesStillEndsAsComplete) {
    write("a.exe", infected());
    const std::string doomed = write("b.txt", "removed before it is examined");
    write("c.txt", "clean");
    int rootListings = 0;
    files.beforeListing = [&](const std::string& folder) {
        // The hook gets folders with a trailing separator, and the increment is reached only for
        // the root: listing 1 belongs to the counting pass, listing 2 to the scanning pass.
        if (folder == withSeparator(root) && ++rootListings == 2) {
            std::filesystem::remove(doomed);
        }
    };
    scan();

    // Makes sure that the file really went away between the passes; otherwise the numbers below
    // would mean nothing.
    ASSERT_EQ(rootListings, 2);
    EXPECT_EQ(caption(Control::TotalCount), "3");
    EXPECT_EQ(caption(Control::ExaminedCount), "2");
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, 1 virus ditemukan.");
    EXPECT_EQ(view.beeps, 1);
    // 2 of 3 is 66.7 %, rounded to 67. The bar is not pushed to 100 for a completed scan.
    EXPECT_EQ(view.progress, 67);
}

TEST_F(EngineScanCommand, FileAddedBetweenThePassesIsExaminedAndTheScanIsComplete) {
    write("a.txt", "one");
    write("b.txt", "two");
    write("c.txt", "three");
    int rootListings = 0;
    files.beforeListing = [&](const std::string& folder) {
        if (folder == withSeparator(root) && ++rootListings == 2) {
            write("d.exe", infected());
        }
    };
    scan();

    // The total stays as the first pass counted it, though the second pass meets a fourth file.
    EXPECT_EQ(caption(Control::TotalCount), "3");
    EXPECT_EQ(caption(Control::ExaminedCount), "4");
    EXPECT_EQ(rowPaths(), std::vector<std::string>{under("d.exe")});
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, 1 virus ditemukan.");
    // 133 % is never shown.
    EXPECT_EQ(view.progress, 100);
    EXPECT_EQ(caption(Control::PercentComplete), "100 % Complete...");
    // The last value alone would hide a brief overshoot, so each recorded one is checked.
    for (const int value : view.progressValues) {
        EXPECT_LE(value, 100);
    }
}

} // namespace
} // namespace trelin::enginetest
