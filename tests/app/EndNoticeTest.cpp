// The desktop notice at the end of a scan or of Hapus: shown when the work took longer than ten
// seconds by the steady clock and the user is in another program as it ends, in the status
// line's words; a click on it brings the main window back. The clock is the harness's, whose
// time moves on by a set step between its readings.

#include "AppHarness.h"

#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

namespace trelin::testing {
namespace {

using namespace std::chrono_literals;

class EndNoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.scanFolder.write("eicar.com", eicar());
        harness.scanFolder.write("clean.txt", "nothing to see");
        harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        elsewhere.setWindowTitle(QStringLiteral("another program"));
        elsewhere.resize(200, 100);
        elsewhere.show();
    }

    // The user goes to another program: at once, or (a scan) once it runs, after the folder
    // dialog gave the keyboard back to the main window.
    void goElsewhere() {
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    }
    void goElsewhereDuringTheScan() {
        QTimer::singleShot(0, &elsewhere, [this] {
            elsewhere.activateWindow();
            QCoreApplication::processEvents();
        });
    }

    QStringList titles() const {
        QStringList all;
        for (const auto& notice : harness.notifier.notices) {
            all << notice.title;
        }
        return all;
    }

    AppHarness harness;
    app::Antivirus& window = harness.shownWindow();
    QWidget elsewhere;
};

TEST_F(EndNoticeTest, AScanLongerThanTenSecondsThatEndsWhileTheUserIsElsewhere) {
    const struct {
        std::chrono::steady_clock::duration took;
        bool noticed;
    } cases[] = {{11s, true}, {10s, false}, {10s + 1ms, true}, {2s, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::chrono::duration<double>(c.took).count());
        harness.notifier.notices.clear();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        harness.clock.step = c.took;
        goElsewhereDuringTheScan();

        harness.click("scanButton");

        ASSERT_FALSE(window.isActiveWindow()) << "the user went elsewhere during the scan";
        EXPECT_EQ(titles(),
                  c.noticed ? QStringList{QStringLiteral("Pemeriksaan selesai, 1 virus ditemukan.")}
                            : QStringList{});
    }
}

TEST_F(EndNoticeTest, NoNoticeWhileTheUserIsInTheWindow) {
    harness.clock.step = 1h;

    harness.click("scanButton");

    ASSERT_TRUE(window.isActiveWindow());
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("Pemeriksaan selesai, 1 virus ditemukan."));
    EXPECT_TRUE(harness.notifier.notices.empty());
}

#ifndef _WIN32
TEST_F(EndNoticeTest, TheNoticeSaysAllTheStatusLineSays) {
    const auto member = harness.home.write("isi/eicar.com", eicar());
    const std::string command =
        "python3 -c 'import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], \"w\")\n"
        "z.write(sys.argv[2], \"soal/eicar.com\")\nz.close()' '" +
        harness.scanFolder / "tugas.zip" + "' '" + member + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    harness.clock.step = 30s;
    goElsewhereDuringTheScan();

    harness.click("scanButton");

    ASSERT_EQ(harness.notifier.notices.size(), 1U);
    EXPECT_EQ(harness.notifier.notices[0].title,
              QStringLiteral("Pemeriksaan selesai, 2 virus ditemukan."));
    EXPECT_EQ(harness.notifier.notices[0].body, QStringLiteral("1 isi arsip diperiksa."));
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("Pemeriksaan selesai, 2 virus ditemukan. 1 isi arsip diperiksa."));
}
#endif

TEST_F(EndNoticeTest, HapusLongerThanTenSecondsNoticedAndTheClickBringsTheWindowBack) {
    harness.click("scanButton"); // with the user in the window: no notice
    ASSERT_TRUE(harness.notifier.notices.empty());
    harness.clock.step = 12s;
    goElsewhere();

    harness.click("deleteButton");

    ASSERT_EQ(titles(), QStringList{QStringLiteral("1 virus telah dihapus...")});
    EXPECT_TRUE(harness.notifier.notices[0].body.isEmpty());
    ASSERT_FALSE(window.isActiveWindow());
    harness.notifier.clickLast();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST_F(EndNoticeTest, NoNoticeWhileTheUserIsInAWindowOfTheProgram) {
    harness.click("scanButton");
    harness.clock.step = 12s;
    // A window of the program that leaves the main window usable, as the update reminder does.
    QWidget own;
    window.adoptAuxiliaryWindow(&own);
    own.show();
    own.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&own));
    ASSERT_FALSE(window.isActiveWindow());

    harness.click("deleteButton");

    EXPECT_EQ(harness.labelText("status"), QStringLiteral("1 virus telah dihapus..."));
    EXPECT_TRUE(harness.notifier.notices.empty());
}

} // namespace
} // namespace trelin::testing
