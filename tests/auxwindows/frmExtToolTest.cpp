// The external tool window: the link runs the recovery script from the program folder, or says
// which script it looked for when there is no plain file of that name; the main window is
// disabled while the window is open.

#include "auxwindows/frmExtTool.h"

#include "WindowTestKit.h"
#include "controls/Artwork.h"
#include "controls/DMSXpButton.h"
#include "platform/linux/LinuxFileSystem.h"
#include "support/TempDir.h"
#include "view/WebAddresses.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace trelin::auxwindows {
namespace {

using namespace testing;

struct Message {
    QWidget* owner;
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
};

// Message boxes answered at once and recorded; this window asks for nothing else.
class RecordingDialogs final : public controls::UserDialogs {
public:
    std::optional<QString> chooseFolder(QWidget*, const QString&) override {
        ADD_FAILURE() << "the folder dialog was asked for";
        return std::nullopt;
    }
    QMessageBox::StandardButton message(QWidget* owner, QMessageBox::Icon icon,
                                        const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons) override {
        // Records the call and returns at once; a real modal box would wait for a user and stall
        // the run.
        messages.push_back({owner, icon, title, text, buttons});
        return QMessageBox::Ok;
    }
    std::optional<QString> chooseOpenFile(QWidget*, const QString&, const QString&,
                                          const QString&) override {
        ADD_FAILURE() << "the open-file dialog was asked for";
        return std::nullopt;
    }

    std::vector<Message> messages;
};

// The real file system, except that the paths a test names are reported hidden, as a file with
// the hidden attribute is on a system that has one.
class HidingFileSystem final : public platform::LinuxFileSystem {
public:
    // Asks the real file system first and changes the hidden flag alone, so a path that does not
    // exist stays absent even when it is listed in hidden.
    std::optional<platform::PathInfo> pathInfo(const std::string& path) override {
        auto info = platform::LinuxFileSystem::pathInfo(path);
        if (info && hidden.contains(path)) {
            info->hidden = true;
        }
        return info;
    }
    // Matched as exact strings, so a path must be entered in the same spelling the window uses to
    // ask for it.
    std::set<std::string> hidden;
};

class frmExtToolTest : public ::testing::Test {
protected:
    // Does not create the script: a test that wants it present writes it first, and without that
    // the click takes the missing-file path.
    std::string scriptPath() const { return programFolder / "FileRecover.sh"; }
    QLabel& link() { return child<QLabel>(window, "Label1"); }

    trelin::testing::TempDir programFolder;
    RecordingShell shell;
    HidingFileSystem files;
    RecordingDialogs dialogs;
    OwnerWindow owner;
    // Declared last because it is built from the members above; it is then destroyed first, while
    // its owner, shell, file system and dialogs still exist.
    frmExtTool window{&owner, shell, files, programFolder.path(), dialogs};
};

TEST_F(frmExtToolTest, TheLinkRunsTheScriptFromTheProgramFolder) {
    programFolder.write("FileRecover.sh", "#!/bin/sh\nexit 0\n");
    openWindow(window);

    click(link());
    // Comparing the whole vector checks the full path and also that one click starts the script
    // exactly once.
    EXPECT_EQ(shell.scripts, std::vector<std::string>{scriptPath()});
    EXPECT_TRUE(shell.addresses.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(window.isVisible());
    // Running the script does not close the window, so the main window stays disabled.
    EXPECT_FALSE(owner.isEnabled());
}

TEST_F(frmExtToolTest, AScriptThatCannotStartIsNotReported) {
    programFolder.write("FileRecover.sh", "#!/bin/sh\nexit 0\n");
    // Makes the recording shell report failure while still noting the request, so the size check
    // below shows that a start was attempted.
    shell.succeeds = false;
    openWindow(window);

    click(link());
    EXPECT_EQ(shell.scripts.size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(frmExtToolTest, OnlyAClickOnTheLinkRunsIt) {
    // The script is present so that a wrongly accepted click would be recorded by the shell
    // instead of ending in the missing-file message.
    programFolder.write("FileRecover.sh", "#!/bin/sh\nexit 0\n");
    openWindow(window);

    // A press on the link released outside it is no click.
    QTest::mousePress(&link(), Qt::LeftButton, Qt::NoModifier, link().rect().center());
    // The position is relative to the label, 20 pixels beyond its bottom right corner. The event
    // still goes to the label, which therefore has to check where the button was released.
    QTest::mouseRelease(&link(), Qt::LeftButton, Qt::NoModifier,
                        link().rect().bottomRight() + QPoint(20, 20));
    QTest::mouseClick(&link(), Qt::RightButton, Qt::NoModifier, link().rect().center());
    EXPECT_TRUE(shell.scripts.empty());
}

// What stands in the program folder under the script's name, where no plain file does.
struct MissingCase {
    // Also becomes the last part of the generated test name, so it must be unique and made of
    // letters and digits.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the fixture's
    // folder and file system are passed in instead.
    void (*make)(const trelin::testing::TempDir& folder, HidingFileSystem& files);
};

// Lets GoogleTest show the case by name in its output; without it the structure would be printed
// as raw bytes.
void PrintTo(const MissingCase& c, std::ostream* out) {
    *out << c.name;
}

class frmExtToolMissingTest : public frmExtToolTest,
                              public ::testing::WithParamInterface<MissingCase> {};

TEST_P(frmExtToolMissingTest, SaysWhichScriptItLookedForAndStaysOpen) {
    // Sets up the folder before the window opens, so the result does not depend on whether the
    // window looks for the script on opening or on the click.
    GetParam().make(programFolder, files);
    openWindow(window);

    click(link());
    EXPECT_TRUE(shell.scripts.empty());
    // Asserted rather than expected, because front() on an empty vector is undefined behaviour.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const Message& message = dialogs.messages.front();
    // The box belongs to the tool window, not to the main window, which is disabled at this point.
    EXPECT_EQ(message.owner, &window);
    EXPECT_EQ(message.icon, QMessageBox::Warning);
    EXPECT_EQ(message.title, QStringLiteral("Error"));
    EXPECT_EQ(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(message.text, QStringLiteral("Maaf, file ") +
                                QString::fromStdString(programFolder.path()) +
                                QStringLiteral("/FileRecover.sh tidak ditemukan.\n"
                                               "Trelin Antivirus tidak dapat melakukan perintah "
                                               "ini.\nSilahkan download kembali dari ") +
                                QString::fromLatin1(view::DownloadPageAddress));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(owner.isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, frmExtToolMissingTest,
    ::testing::Values(
        MissingCase{"Missing", [](const trelin::testing::TempDir&, HidingFileSystem&) {}},
        MissingCase{"OnlyTheWindowsScript",
                    [](const trelin::testing::TempDir& folder, HidingFileSystem&) {
                        // A script for the other platform does not stand in for the .sh file, and
                        // the message still names FileRecover.sh.
                        folder.write("FileRecover.bat", "@echo off\r\n");
                    }},
        MissingCase{"Hidden",
                    [](const trelin::testing::TempDir& folder, HidingFileSystem& files) {
                        // write returns the path of the new file, which goes straight into the
                        // hidden set. The script is a plain file here, so the hidden flag alone
                        // causes the refusal.
                        files.hidden.insert(folder.write("FileRecover.sh", "#!/bin/sh\n"));
                    }},
        MissingCase{"Folder", [](const trelin::testing::TempDir& folder,
                                 HidingFileSystem&) { folder.makeFolder("FileRecover.sh"); }},
        MissingCase{"SymbolicLink",
                    [](const trelin::testing::TempDir& folder, HidingFileSystem&) {
                        // The target is a real plain file, so a check that followed the link would
                        // find a script and run it. The case expects the link itself to be judged
                        // and refused.
                        const std::string target = folder.write("elsewhere/real.sh", "#!/bin/sh\n");
                        ASSERT_EQ(::symlink(target.c_str(), (folder / "FileRecover.sh").c_str()),
                                  0);
                    }},
        MissingCase{"Fifo",
                    [](const trelin::testing::TempDir& folder, HidingFileSystem&) {
                        // A fifo exists under the right name and is not a folder, so testing for
                        // existence or ruling out folders is not enough; the entry must be a
                        // regular file.
                        ASSERT_EQ(::mkfifo((folder / "FileRecover.sh").c_str(), 0600), 0);
                    }}),
    [](const auto& named) { return std::string(named.param.name); });

// Uses the real program folder instead of a temporary one, so it fails when the build does not
// place the script beside the test program. The shell is still the recording one, so the shipped
// script is not executed.
TEST(frmExtToolShippedScriptTest, TheScriptShipsBesideTheProgramAndTheLinkRunsIt) {
    platform::LinuxFileSystem files;
    const std::string folder = files.programFolder();
    const std::string script = folder + "/FileRecover.sh";
    struct stat status {};
    // Stops the test if the script is absent, since the mode checks below would otherwise read a
    // zeroed structure.
    ASSERT_EQ(::stat(script.c_str(), &status), 0) << script << " is not beside the program";
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // Checks the execute bit of the file's owner; the group and other bits are not examined.
    EXPECT_NE(status.st_mode & S_IXUSR, 0u) << "the script is not executable";

    RecordingShell shell;
    RecordingDialogs dialogs;
    OwnerWindow owner;
    frmExtTool window(&owner, shell, files, folder, dialogs);
    openWindow(window);
    click(child<QLabel>(window, "Label1"));
    EXPECT_EQ(shell.scripts, std::vector<std::string>{script});
    EXPECT_TRUE(dialogs.messages.empty());
}

class frmExtToolOwnerTest : public frmExtToolTest,
                            public ::testing::WithParamInterface<CloseWay> {};

TEST_P(frmExtToolOwnerTest, DisablesTheMainWindowWhileOpenAndEnablesItHoweverClosed) {
    // The second round reopens the same window object, showing that closing leaves it usable and
    // that the main window is disabled again on each opening, not just the first.
    for (int opening = 1; opening <= 2; ++opening) {
        openWindow(window);
        EXPECT_FALSE(owner.isEnabled()) << "opening " << opening;
        // The error message does not end the window or give the main window back.
        click(link());
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(owner.isEnabled());

        // The button name matters for CloseWay::Button alone; the close box route ignores it.
        closeBy(window, GetParam(), "cmdTutup");
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(owner.isEnabled()) << "opening " << opening;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, frmExtToolOwnerTest,
                         ::testing::Values(CloseWay::Button, CloseWay::CloseBox),
                         [](const auto& named) {
                             // GoogleTest allows just letters, digits and underscores in these
                             // names, so nameOf cannot be used here: its "close box" contains a
                             // blank.
                             return named.param == CloseWay::Button ? "Tutup" : "CloseBox";
                         });

TEST_F(frmExtToolTest, LooksAsLaidOut) {
    openWindow(window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Trelin External Tool"));
    EXPECT_EQ(window.size(), QSize(239, 94));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0, 0, 128));
    // At 15 twips to a pixel, Label1 is expected at (16, 24) with size 217 by 17, and cmdTutup at
    // (152, 56) with size 73 by 25. All eight values divide evenly, so rounding plays no part.
    expectPlaces(window, {{"Label1", {240, 360, 3255, 255}}, {"cmdTutup", {2280, 840, 1095, 375}}});

    EXPECT_EQ(link().text(), QStringLiteral("[Tampilkan Data Yang Disembunyikan Virus]"));
    EXPECT_EQ(link().toolTip(),
              QStringLiteral("Klik Disini Untuk Menampilkan Data Yang Disembunyikan Oleh Virus"));
    EXPECT_EQ(link().palette().color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_TRUE(link().font().underline());
    EXPECT_EQ(link().font().family(), QStringLiteral("Tahoma"));
    // The cursors are compared by hot spot and picture, so two separately built cursors count as
    // equal when they look and point the same.
    EXPECT_EQ(link().cursor().hotSpot(), controls::pointingHandCursor().hotSpot());
    EXPECT_EQ(link().cursor().pixmap().toImage(),
              controls::pointingHandCursor().pixmap().toImage());
    // The whole caption fits its box.
    EXPECT_LE(link().fontMetrics().horizontalAdvance(link().text()), link().width());
    EXPECT_EQ(child<controls::DMSXpButton>(window, "cmdTutup").Caption(), QStringLiteral("Tutup"));
}

} // namespace
} // namespace trelin::auxwindows
