/*
 * Checks what the exit button and a close request do, with the window idle and with a scan
 * running. The scan runs inside the click on the scan button and yields to the event loop as it
 * goes, so a zero-delay timer queued before that click fires in the middle of the scan and plays
 * the user. Dialog answers are queued in the harness, which normally just counts the calls that
 * would end the program. The case where the program really ends runs in a child process and is
 * judged by its exit code.
 */
#include "AppHarness.h"
#include "support/Joined.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

namespace trelin::testing {
namespace {

const QString Question =
    QStringLiteral("Anda yakin akan keluar saat pemeriksaan file sedang berlangsung?");

TEST(AntivirusExit, WithoutAScanKeluarAndTheCloseRequestEndTheProgramWithoutAQuestion) {
    AppHarness harness;
    harness.shownWindow();
    // Start-up may already have shown messages, so later counts are compared with this one and not
    // with zero.
    const auto asked = harness.dialogs.messages.size();
    harness.click("exitButton");
    EXPECT_EQ(harness.endProgramCalls, 1);
    QCloseEvent close;
    QCoreApplication::sendEvent(&harness.window(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(harness.endProgramCalls, 2);
    EXPECT_EQ(harness.dialogs.messages.size(), asked);
}

TEST(AntivirusExit, AnsweringNoDuringAScanLetsTheScanFinish) {
    AppHarness harness;
    for (int i = 0; i < 50; ++i) {
        harness.scanFolder.write(joined("f", std::to_string(i)), "x");
    }
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    harness.shownWindow();
    const auto asked = harness.dialogs.messages.size();
    // Starts as true so that the check after the scan also fails if the timer's function never
    // ran.
    bool closeAccepted = true;
    QTimer::singleShot(0, &harness.window(), [&] {
        // One answer for each request: the first for the button, the second for the close event.
        harness.dialogs.answers = {QMessageBox::No, QMessageBox::No};
        harness.click("exitButton");
        QCloseEvent close;
        QCoreApplication::sendEvent(&harness.window(), &close);
        closeAccepted = close.isAccepted();
    });

    harness.click("scanButton");

    ASSERT_EQ(harness.dialogs.messages.size(), asked + 2);
    // The size taken before the scan is also the index of the first message added during it.
    const auto& question = harness.dialogs.messages[asked];
    EXPECT_EQ(question.title, QStringLiteral("Anda Yakin?"));
    EXPECT_EQ(question.text, Question);
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_FALSE(closeAccepted);
    EXPECT_EQ(harness.endProgramCalls, 0);
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("Pemeriksaan selesai, tak ada virus ditemukan."));
    // All 50 files were counted, so the two refusals did not cut the scan short.
    EXPECT_EQ(harness.labelText("examinedCount"), QStringLiteral("50"));
}

// Yes ends the program inside the scan's yield: nothing of the scan runs after it. The real
// ending is used, so this runs in a child process.
void answerYesDuringAScan() {
    AppHarness harness;
    harness.endForReal = true;
    for (int i = 0; i < 50; ++i) {
        harness.scanFolder.write(joined("f", std::to_string(i)), "x");
    }
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    auto& window = harness.window();
    window.show();
    QTimer::singleShot(0, &window, [&] {
        harness.dialogs.answers = {QMessageBox::Yes};
        harness.click("exitButton");
        std::_Exit(3); // the answer Yes did not end the program
    });
    harness.click("scanButton");
    std::_Exit(4); // the scan went on to its end
}

TEST(AntivirusExitDeathTest, AnsweringYesDuringAScanEndsTheProgramAtOnce) {
    // The threadsafe style starts the test binary anew for the child instead of going on in a fork
    // of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends without cleaning up: its folders go inside one this process removes.
    TempDir childFolders;
#ifdef _WIN32
    const char* const temporaryFolder = "TMP";
#else
    const char* const temporaryFolder = "TMPDIR";
#endif
    // Kept apart from the value, so that a variable that was unset is removed again afterwards and
    // not left behind as an empty one.
    const bool hadOne = qEnvironmentVariableIsSet(temporaryFolder);
    const QByteArray previous = qgetenv(temporaryFolder);
    qputenv(temporaryFolder, QByteArray::fromStdString(childFolders.path()));
    // Code 0 comes from the program's own ending; 3 means the answer was ignored, and 4 that the
    // scan ran to its end.
    EXPECT_EXIT(answerYesDuringAScan(), ::testing::ExitedWithCode(0), "");
    if (hadOne) {
        qputenv(temporaryFolder, previous);
    } else {
        qunsetenv(temporaryFolder);
    }
}

} // namespace
} // namespace trelin::testing
