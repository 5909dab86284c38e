// The Riwayat window over records the real trelin-scan wrote: the built program is run as a
// child process on temporary trees, its state folder in a temporary home, then the window opens
// the records folder. What it lists, what it shows of the selected scan, and what Simpan
// Laporan... writes where the save dialog says.

#include "auxwindows/HistoryWindow.h"

#include "WindowTestKit.h"
#include "controls/PushButton.h"
#include "history/RecordStore.h"
#include "history/ReportText.h"
#include "platform/NativeServices.h"
#include "support/Eicar.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "view/ReportLines.h"

#include <QLabel>
#include <QProcess>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace trelin::auxwindows {
namespace {

using namespace testing;
using trelin::testing::pathExists;
using trelin::testing::readFileBytes;
using trelin::testing::ScriptedDialogs;
using trelin::testing::TempDir;

// Each test gets new temporary folders and a window built over a record folder that does not exist
// yet. The scans run after the window is built but before openWindow shows it, so the tests hold
// only if the window reads the records no earlier than its opening. A scan run after openWindow is
// outside what these tests check.
class HistoryWindowTest : public ::testing::Test {
protected:
    HistoryWindowTest() {
        // Three checksum lines share one name, so a match on any of them gives the same detection
        // text in the expectations below. The file must exist before the first scan, since
        // trelinScan passes its path with --database.
        home.write("Trelin.db", "6851CF3C:EICAR-Test-File\r\n1DD02BDB:EICAR-Test-File\r\n"
                                "6C8A4B23:EICAR-Test-File\r\nSelesai:Selesai\r\n");
    }
    // The body of a destructor runs before any member is destroyed, so the window is closed while
    // the dialogs, the file system and the owner it was given still exist.
    ~HistoryWindowTest() override { window.close(); }

    // Runs the built trelin-scan with these arguments after the database, its records going
    // into the temporary home's state folder; its exit code.
    int trelinScan(const QStringList& arguments) {
        QProcess scan;
        // A copy of this process's environment is changed and handed to the child alone; the test
        // program's own variables stay as they are.
        auto environment = QProcessEnvironment::systemEnvironment();
        // With the state folder at home/state the records land in state/trelin/riwayat, which is
        // exactly what recordFolder names. The two must change together, or the window would look
        // at a folder no scan wrote to.
        environment.insert(QStringLiteral("XDG_STATE_HOME"),
                           QString::fromStdString(home / "state"));
        // HOME is moved as well, so that nothing the child derives from it reaches the real home
        // of whoever runs the tests.
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path()));
        scan.setProcessEnvironment(environment);
        // The arguments go to the program as a list, with no shell between, so a folder name with
        // a line break or an escape byte arrives unchanged. The last test depends on that.
        scan.start(
            QString::fromStdString(files.programFolder() + "/trelin-scan"),
            QStringList{QStringLiteral("--database"), QString::fromStdString(home / "Trelin.db")} +
                arguments);
        // The wait is at most 60000 ms, one minute, and also fails when the program could not be
        // started; errorString then tells which it was.
        EXPECT_TRUE(scan.waitForFinished(60000)) << scan.errorString().toStdString();
        return scan.exitCode();
    }

    QTreeWidget& scanList() { return child<QTreeWidget>(window, "scanList"); }
    QTreeWidget& detailList() { return child<QTreeWidget>(window, "detailList"); }
    QString status() { return child<QLabel>(window, "status").text(); }

    // The row of the scan of `folder`; a failure of the test when none is listed.
    QTreeWidgetItem* rowOf(const std::string& folder) {
        // Column 1 holds the folder in its escaped form, so the folder asked for is escaped the
        // same way before comparing. Looking rows up by folder keeps the tests free of the order
        // in which scans are listed.
        for (int row = 0; row < scanList().topLevelItemCount(); ++row) {
            if (scanList().topLevelItem(row)->text(1) ==
                QString::fromStdString(view::escapedPath(folder))) {
                return scanList().topLevelItem(row);
            }
        }
        ADD_FAILURE() << "no scan of " << folder << " listed";
        return nullptr;
    }

    static QStringList texts(const QTreeWidgetItem& item) {
        QStringList all;
        for (int column = 0; column < item.columnCount(); ++column) {
            all << item.text(column);
        }
        return all;
    }

    // Each row becomes one string with its columns joined by bars, so an empty column still shows:
    // an empty second column gives "Hapus||path|dihapus", an empty last one leaves a bar at the
    // end.
    QStringList detailTexts() {
        QStringList all;
        for (int row = 0; row < detailList().topLevelItemCount(); ++row) {
            all << texts(*detailList().topLevelItem(row)).join(QLatin1Char('|'));
        }
        return all;
    }

    // The record of the scan listed first, as the store reads it.
    history::ScanRecord recordOf(QTreeWidgetItem* row) {
        // Making the row current selects the scan in the window too, so a click on the save button
        // after this call concerns the same record that is returned.
        scanList().setCurrentItem(row);
        // A second store over the same folder reads the record from disk, so the expected report
        // does not come from the window's own state.
        history::RecordStore store(files, recordFolder);
        const auto summaries = store.list();
        for (const auto& summary : summaries) {
            // The summary carries the raw folder and the row the escaped one, hence the escaping
            // here. The first summary that matches is taken, which is enough while a test scans
            // each folder once.
            if (QString::fromStdString(view::escapedPath(summary.folder)) == row->text(1)) {
                auto reading = store.read(summary.id);
                EXPECT_TRUE(reading.record.has_value());
                // An unreadable record is reported by the line above, and an empty one is returned
                // so that the caller has a value to go on with.
                return reading.record.value_or(history::ScanRecord{});
            }
        }
        ADD_FAILURE() << "no record of " << row->text(1).toStdString();
        return {};
    }

    TempDir home;
    TempDir clean;
    TempDir infected;
    // Built from home, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    std::string recordFolder = home / "state/trelin/riwayat";
    platform::NativeFileSystem files;
    ScriptedDialogs dialogs{{ScriptedDialogs::Kind::SaveFile, ScriptedDialogs::Kind::Message}};
    OwnerWindow owner;
    // Declared last because it takes the members above; being destroyed first, it does not outlive
    // any of them.
    HistoryWindow window{&owner, files, recordFolder, dialogs};
};

TEST_F(HistoryWindowTest, ListsTheScansTrelinScanRecordedAndShowsTheSelectedOne) {
    clean.write("catatan.txt", "nothing to see");
    // One file lies in a subfolder, so the expected count of 2 holds only if the scan goes down
    // into it.
    clean.write("sub/lain.txt", "nor here");
    const auto virus = infected.write("eicar.com", trelin::testing::Eicar);
    infected.write("bersih.txt", "clean");
    // The exit codes are asserted before the window opens: 0 for a tree with nothing found, 1 for
    // one with a detection.
    ASSERT_EQ(trelinScan({QString::fromStdString(clean.path())}), 0);
    // With --hapus the record carries an action besides the detection, which gives the detail list
    // its second row. The exit code is 1 even though the file was deleted.
    ASSERT_EQ(trelinScan({QStringLiteral("--hapus"), QString::fromStdString(infected.path())}), 1);

    openWindow(window);

    ASSERT_EQ(scanList().topLevelItemCount(), 2);
    QTreeWidgetItem* cleanRow = rowOf(clean.path());
    QTreeWidgetItem* infectedRow = rowOf(infected.path());
    ASSERT_NE(cleanRow, nullptr);
    ASSERT_NE(infectedRow, nullptr);
    // Column 0 is the time, which differs from run to run, so mid(1) drops it and the remaining
    // five columns are compared exactly. The time is only checked for being there.
    EXPECT_EQ(texts(*cleanRow).mid(1),
              (QStringList{QString::fromStdString(clean.path()), QStringLiteral("2"),
                           QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("bersih")}));
    EXPECT_EQ(texts(*infectedRow).mid(1),
              (QStringList{QString::fromStdString(infected.path()), QStringLiteral("2"),
                           QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("ditemukan")}));
    EXPECT_FALSE(texts(*infectedRow).at(0).isEmpty()) << "the time of the scan";

    scanList().setCurrentItem(infectedRow);

    // A detection fills the name and leaves the last column empty; an action leaves the name empty
    // and puts its outcome last. The path stands in the third column of both.
    EXPECT_EQ(detailTexts(),
              (QStringList{QStringLiteral("Deteksi|EICAR-Test-File|") +
                               QString::fromStdString(virus) + QStringLiteral("|"),
                           QStringLiteral("Hapus||") + QString::fromStdString(virus) +
                               QStringLiteral("|dihapus")}));
    // The first number counts the scans listed, here 2; the other three belong to the selected
    // scan alone.
    EXPECT_EQ(status(), QStringLiteral("2 pemeriksaan tercatat. Yang dipilih: 1 deteksi, 0 tidak "
                                       "dapat dibaca, 1 tindakan."));
    EXPECT_TRUE(child<controls::PushButton>(window, "saveButton").isEnabled());

    // Going from a scan with details to one without shows that the earlier rows are taken away.
    scanList().setCurrentItem(cleanRow);
    EXPECT_TRUE(detailTexts().isEmpty());
}

TEST_F(HistoryWindowTest, SimpanLaporanWritesTheSelectedScanAsTheTypeOfFileChosen) {
    infected.write("eicar.com", trelin::testing::Eicar);
    ASSERT_EQ(trelinScan({QString::fromStdString(infected.path())}), 1);
    openWindow(window);
    ASSERT_EQ(scanList().topLevelItemCount(), 1);
    const auto record = recordOf(scanList().topLevelItem(0));
    // The expected contents come from the report functions themselves, so this test settles which
    // format is written and that it is written whole, not how a report is worded.
    const std::string text = history::reportText(record);
    const std::string csv = history::reportCsv(record);
    // If both formats were equal, a case could pass with the wrong one written.
    ASSERT_NE(text, csv);
    ASSERT_NE(text.find(infected / "eicar.com"), std::string::npos);

    // Filter 0 stands for text and 1 for CSV, but a .txt or .csv ending goes before it, in
    // capitals too: "nama.csv" with filter 0 gives CSV, "nama.TXT" with filter 1 gives text. The
    // written member refers to the two strings above, which outlive the array.
    const struct {
        const char* name;
        int filter;
        const std::string& written;
    } cases[] = {
        {"laporan.txt", 0, text},        {"laporan.csv", 1, csv},
        {"tanpa-akhiran", 1, csv},                             // no ending: the type chosen decides
        {"tanpa-akhiran-teks", 0, text}, {"nama.csv", 0, csv}, // the ending the user typed wins
        {"nama.TXT", 1, text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = home / c.name;
        // The answer must be in place before the click, because the dialog is asked for while the
        // click is handled.
        dialogs.saveFile = controls::SaveChoice{QString::fromStdString(saved), c.filter};

        click(child<controls::PushButton>(window, "saveButton"));

        ASSERT_TRUE(pathExists(saved));
        EXPECT_EQ(readFileBytes(saved), c.written);
        // 0600 lets the owner read and write and gives nobody else access; a report names files of
        // the user.
        EXPECT_EQ(trelin::testing::fileMode(saved), 0600U);
        EXPECT_TRUE(status().endsWith(QString::fromStdString(saved) + QLatin1Char('.')))
            << status().toStdString();
    }
    ASSERT_FALSE(dialogs.asked.empty());
    // The first question is enough to check the title and the filters. Its folder ends in .txt
    // because a suggested file name is part of the starting place.
    const auto& asked = dialogs.asked.front();
    EXPECT_EQ(asked.title, QStringLiteral("Simpan Laporan"));
    EXPECT_EQ(asked.filters, HistoryWindow::reportFilters());
    EXPECT_TRUE(asked.folder.endsWith(QStringLiteral(".txt")));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(HistoryWindowTest, AReportThatCannotBeSavedIsSaidSoAndNothingIsWritten) {
    // The folder is left empty: a scan that meets no file still ends with 0 and still leaves a
    // record to save.
    ASSERT_EQ(trelinScan({QString::fromStdString(clean.path())}), 0);
    openWindow(window);
    // The folder tak-ada is never made, so creating the file fails whatever rights the tests run
    // with.
    const std::string nowhere = home / "tak-ada/laporan.txt";
    dialogs.saveFile = controls::SaveChoice{QString::fromStdString(nowhere), 0};

    click(child<controls::PushButton>(window, "saveButton"));

    EXPECT_FALSE(pathExists(nowhere));
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Warning);
    // The message may go on with a reason after the path, so only its start is compared, while the
    // status below must match to the last character.
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(
        QStringLiteral("Laporan tidak dapat disimpan ke ") + QString::fromStdString(nowhere)));
    EXPECT_EQ(status(), QStringLiteral("Laporan tidak dapat disimpan ke ") +
                            QString::fromStdString(nowhere) + QLatin1Char('.'));

    // A cancelled dialog writes nothing and says nothing.
    dialogs.saveFile.reset();
    // The status still holds the failure from above, so the comparison also shows that a cancelled
    // dialog does not clear it.
    const QString before = status();
    click(child<controls::PushButton>(window, "saveButton"));
    EXPECT_EQ(status(), before);
}

// No scan listed: none made yet, or a record folder that cannot serve, which the status says
// and nothing changes.
TEST(HistoryWindowWithoutRecords, TheStatusSaysWhy) {
    // The preparation is a plain function pointer, which only a lambda without captures converts
    // to; that is why home and folder are passed in.
    const struct {
        const char* label;
        void (*prepare)(const TempDir& home, const std::string& folder);
        std::string problem; // after the count, "" when the folder is only missing
    } cases[] = {
        {"NoneMadeYet", [](const TempDir&, const std::string&) {}, ""},
        {"ALinkInItsPlace",
         [](const TempDir& home, const std::string& folder) {
             // The link leads to a real folder, so it is turned down for being a link and not for
             // leading nowhere.
             home.makeFolder("elsewhere");
             // Only the parents are made here: the last part of the path must stay free for the
             // link itself.
             std::filesystem::create_directories(home / "state/trelin");
             std::filesystem::create_directory_symlink(home / "elsewhere", folder);
         },
         " Riwayat tidak dapat dibaca (folder riwayat berupa tautan): "},
        {"AFileInItsPlace",
         [](const TempDir& home, const std::string&) {
             home.write("state/trelin/riwayat", "bukan folder");
         },
         " Riwayat tidak dapat dibaca (folder riwayat bukan folder): "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs its own home, since the cases put different things at the same path.
        TempDir home;
        const std::string folder = home / "state/trelin/riwayat";
        c.prepare(home, folder);
        platform::NativeFileSystem files;
        ScriptedDialogs dialogs{{}};
        OwnerWindow owner;
        HistoryWindow window(&owner, files, folder, dialogs);

        openWindow(window);

        EXPECT_EQ(child<QTreeWidget>(window, "scanList").topLevelItemCount(), 0);
        // The parts join to "Belum ada pemeriksaan tercatat. Riwayat tidak dapat dibaca (...):
        // <folder>." when there is a problem. For a folder that is merely missing, the first
        // sentence stands alone.
        const QString expected =
            QStringLiteral("Belum ada pemeriksaan tercatat.") +
            (c.problem.empty() ? QString()
                               : QString::fromStdString(c.problem + folder) + QLatin1Char('.'));
        EXPECT_EQ(child<QLabel>(window, "status").text(), expected);
        EXPECT_FALSE(child<controls::PushButton>(window, "saveButton").isEnabled());
        if (c.problem.empty()) {
            EXPECT_FALSE(pathExists(folder)) << "looking makes no folder";
        }
        window.close();
    }
}

TEST_F(HistoryWindowTest, AFolderNameWithControlBytesIsShownEscaped) {
    // A line break and an escape byte are both allowed in a POSIX file name; shown raw, the first
    // would split the row and the second could steer a terminal.
    const std::string hostile = clean.makeFolder("baris\nbaru\x1b[31m");
    ASSERT_EQ(trelinScan({QString::fromStdString(hostile)}), 0);

    openWindow(window);

    ASSERT_EQ(scanList().topLevelItemCount(), 1);
    const QString shown = scanList().topLevelItem(0)->text(1);
    EXPECT_EQ(shown, QString::fromStdString(view::escapedPath(hostile)));
    // The comparison above would also pass if escapedPath returned the name unchanged, so the two
    // bytes are looked for directly.
    EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
    EXPECT_FALSE(shown.contains(QChar(0x1b)));
}

} // namespace
} // namespace trelin::auxwindows
