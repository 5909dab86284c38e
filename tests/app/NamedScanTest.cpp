// The scans the window starts without its folder dialog: the folders and files of the command
// line (a file manager's selection) after the start-up checks, and Menu > Pindai Flashdisk.

#include "AppHarness.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace trelin::testing {
namespace {

// Column 1 is the location column. Rows are read from top to bottom, so comparing the result with
// a list checks the order of the finds as well.
QStringList listedPaths(AppHarness& harness) {
    QStringList paths;
    auto* list = qobject_cast<QTreeWidget*>(harness.child("resultList"));
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        paths << list->topLevelItem(row)->text(1);
    }
    return paths;
}

QString text(const std::string& bytes) {
    return QString::fromStdString(bytes);
}

// The outdated-release notice, which the start-up checks always show with the fixed clock.
constexpr const char* Notice = "Peringatan";

TEST(NamedScan, TheCommandLinesFoldersAreScannedInOneListAfterTheStartUpChecks) {
    AppHarness harness;
    const auto first = harness.scanFolder.write("satu/eicar.com", eicar());
    const auto second = harness.scanFolder.write("dua/sub/eicar.com", eicar());
    const auto file = harness.scanFolder.write("tiga/lone.com", eicar());
    harness.scanFolder.write("tiga/beside.com", eicar()); // beside the file: not scanned
    // Only the path is built here and nothing is written to it, so it names neither a folder nor a
    // file.
    const std::string missing = harness.scanFolder / "hilang";
    // Handed over before the window is shown, because the scan follows the start-up checks that
    // showing it sets off. One folder carries a trailing slash, which must not show up as a
    // doubled slash in the listed paths.
    harness.window().scanWhenShown(
        {harness.scanFolder / "satu", missing, harness.scanFolder / "dua/", file});
    harness.shownWindow();

    // The checks first, then the message for the path that names nothing, then the scan.
    ASSERT_EQ(harness.dialogs.messages.size(), 2u);
    EXPECT_EQ(harness.dialogs.messages[0].title, QString::fromLatin1(Notice));
    EXPECT_EQ(harness.dialogs.messages[1].text,
              text(missing) +
                  QStringLiteral("\nFolder tidak ditemukan.\nPeriksa nama folder yang diberikan."));
    EXPECT_EQ(harness.dialogs.messages[1].icon, QMessageBox::Warning);
    EXPECT_TRUE(harness.dialogs.folderPrompts.isEmpty()) << "the folder dialog was asked";
    // The finds stand in the order the paths were given, and beside.com is absent although it lies
    // next to the named file.
    EXPECT_EQ(listedPaths(harness), (QStringList{text(first), text(second), text(file)}));
    // The missing path is not counted: of the four given, two folders and one file remain.
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("2 folder, 1 file: Pemeriksaan selesai, 3 virus ditemukan."));
    // One file from each folder and the named one; scanning beside.com as well would make it 4.
    EXPECT_EQ(harness.labelText("examinedCount"), QStringLiteral("3"));
}

TEST(NamedScan, OneFolderReadsAsTheFolderDialogsScanAndAHostileNameIsEscaped) {
    AppHarness harness;
    const auto infected = harness.scanFolder.write("eicar.com", eicar());
    // The name contains a real escape character and a real line break. The hex escape ends before
    // the bracket, which is not a hex digit.
    const std::string hostile = harness.scanFolder / "nama\x1b[31m\nbaru";
    harness.window().scanWhenShown({hostile, harness.scanFolder.path()});
    harness.shownWindow();

    ASSERT_EQ(harness.dialogs.messages.size(), 2u);
    // In the message both characters appear as visible backslash sequences, so its only real line
    // breaks are those of the message itself.
    EXPECT_EQ(harness.dialogs.messages[1].text,
              text(harness.scanFolder / "nama\\x1B[31m\\nbaru") +
                  QStringLiteral("\nFolder tidak ditemukan.\nPeriksa nama folder yang diberikan."));
    EXPECT_EQ(listedPaths(harness), QStringList{text(infected)});
    // Just one of the two paths exists, so the line has no count of folders in front, as after a
    // scan chosen in the dialog.
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("Pemeriksaan selesai, 1 virus ditemukan."));
}

TEST(NamedScan, NothingIsScannedWhenTheStartUpChecksEndTheProgram) {
    AppHarness harness;
    harness.scanFolder.write("eicar.com", eicar());
    // Without this file the start-up checks end the program. The harness only counts that call and
    // lets the test go on, so a scan that started anyway would show up in the list and the count.
    std::filesystem::remove(harness.programFolder / "Trelin.db");
    harness.window().scanWhenShown({harness.scanFolder.path()});
    harness.shownWindow();

    EXPECT_EQ(harness.endProgramCalls, 1);
    EXPECT_TRUE(listedPaths(harness).isEmpty());
    EXPECT_EQ(harness.labelText("examinedCount"), QStringLiteral("0"));
}

// Fires the entry's action directly, so no menu has to be opened. The scan is over when trigger()
// returns, which lets the tests check its results right after this call.
void choosePindaiFlashdisk(AppHarness& harness) {
    auto* entry = harness.window().findChild<QAction*>(QStringLiteral("removableDrivesEntry"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Pindai Flashdisk"));
    entry->trigger();
}

TEST(NamedScan, PindaiFlashdiskScansEveryMountedDriveAtOnce) {
    AppHarness harness;
    TempDir stick;
    TempDir card;
    const auto onStick = stick.write("autorun/eicar.com", eicar());
    const auto onCard = card.write("DCIM/eicar.com", eicar());
    // The second drive leaves its middle field empty and has to be scanned all the same.
    harness.removableDrives = {{stick.path(), "FLASHDISK", "sdb1"}, {card.path(), "", "mmcblk0p1"}};
    harness.shownWindow();
    const auto messagesBefore = harness.dialogs.messages.size();

    choosePindaiFlashdisk(harness);

    // Compared with the count from before the click, since start-up has already shown its notice.
    EXPECT_EQ(harness.dialogs.messages.size(), messagesBefore);
    EXPECT_TRUE(harness.dialogs.folderPrompts.isEmpty());
    // The finds follow the order in which the drives were listed.
    EXPECT_EQ(listedPaths(harness), (QStringList{text(onStick), text(onCard)}));
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("2 folder: Pemeriksaan selesai, 2 virus ditemukan."));
}

TEST(NamedScan, PindaiFlashdiskWithoutDrivesSaysSoAndScansNothing) {
    AppHarness harness;
    harness.shownWindow();
    const auto before = harness.dialogs.messages.size();

    choosePindaiFlashdisk(harness);

    ASSERT_EQ(harness.dialogs.messages.size(), before + 1);
    EXPECT_EQ(harness.dialogs.messages.back().text,
              QStringLiteral("Tidak ada flashdisk yang terpasang."));
    EXPECT_EQ(harness.dialogs.messages.back().icon, QMessageBox::Information);
    EXPECT_EQ(harness.dialogs.messages.back().title, QStringLiteral("Pindai Flashdisk"));
    // The status line still holds what start-up put there, so no scan touched it.
    EXPECT_EQ(harness.labelText("status"), QStringLiteral("Trelin Antivirus 2011"));
    EXPECT_EQ(harness.labelText("examinedCount"), QStringLiteral("0"));
}

TEST(NamedScan, ADriveTakenOutSinceItWasListedIsToldAndTheOthersScanned) {
    AppHarness harness;
    TempDir stick;
    const auto onStick = stick.write("eicar.com", eicar());
    // Never created, so it stands for a drive whose folder has gone. It is listed first, to show
    // that the scan goes on to the next one.
    const std::string gone = harness.scanFolder / "media/ejected";
    harness.removableDrives = {{gone, "LAMA", "sdc1"}, {stick.path(), "BARU", "sdb1"}};
    harness.shownWindow();

    choosePindaiFlashdisk(harness);

    // The last message is looked at because the start-up notice comes before it.
    EXPECT_EQ(harness.dialogs.messages.back().text,
              text(gone) +
                  QStringLiteral("\nFolder tidak ditemukan.\nPeriksa nama folder yang diberikan."));
    EXPECT_EQ(listedPaths(harness), QStringList{text(onStick)});
    // One drive is left to scan, so the line reads as for a single folder, without a count.
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("Pemeriksaan selesai, 1 virus ditemukan."));
}

} // namespace
} // namespace trelin::testing
