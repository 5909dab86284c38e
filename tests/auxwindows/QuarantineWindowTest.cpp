// The quarantine window over a real quarantine folder in a temporary home, filled through the
// store as the main window fills it: what it lists, what Pulihkan and Hapus do with a
// selection, the questions they ask, and how the status line counts what failed.

#include "auxwindows/QuarantineWindow.h"

#include "WindowTestKit.h"
#include "controls/PushButton.h"
#include "response/QuarantineRecords.h"
#include "response/QuarantineStore.h"
#include "support/FaultyFileSystem.h"
#include "support/ScannedRow.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace trelin::auxwindows {
namespace {

using namespace testing;
using trelin::testing::FaultyFileSystem;
using trelin::testing::pathExists;
using trelin::testing::readFileBytes;
using trelin::testing::ScriptedDialogs;
using trelin::testing::TempDir;

// Given to the store as its clock, so that the date column can be predicted: the list test formats
// this same value in local time and compares the text.
constexpr std::int64_t TakenAt = 1'765'721'317; // 2025-12-14T14:08:37Z

// Stores made by the helpers and the window under test share one `files` and one `folder`, so a
// file quarantined here is what the window lists, and a fault switched on in `files` reaches both.
// Nothing is passed to the window directly; a test fills or damages the folder first and then
// opens the window.
class QuarantineWindowTest : public ::testing::Test {
protected:
    // Runs before any member is destroyed, so the window closes while its owner, the file system
    // and the dialogs still exist. It also covers a test that a failed ASSERT ended with the
    // window still open.
    ~QuarantineWindowTest() override { window.close(); }

    // Quarantines a new file of the tree as the main window's Karantina does; its name in the
    // quarantine.
    std::string quarantined(const std::string& relative, const std::string& virus,
                            const std::string& content = "infected content\n") {
        const auto path = tree.write(relative, content);
        // The store lives only for this call. What the window later shows therefore comes from the
        // disk and not from state shared with this object.
        response::QuarantineStore store(files, folder, [] { return TakenAt; });
        EXPECT_EQ(store.add(trelin::testing::scannedRow(virus, path, content.size())),
                  platform::Change::Done);
        // add() tells only whether it worked, so the name is looked up by the original path. If
        // the entries cannot be read, value_or gives an empty list and the search ends in the
        // failure below instead of an access to a missing value.
        for (const auto& entry :
             store.entries().value_or(std::vector<response::QuarantineEntry>{})) {
            if (entry.record.originalPath == path) {
                return entry.record.name;
            }
        }
        // ADD_FAILURE and not a fatal assertion, because those return without a value and this
        // function has to return a string.
        ADD_FAILURE() << path << " is not in the quarantine";
        return {};
    }

    // A "_vir" file without a record, as an earlier version left them.
    std::string withoutRecord(const std::string& name, const std::string& content) {
        std::filesystem::create_directories(folder);
        // The stream is a temporary, closed at the end of the statement, so the content is on disk
        // when the name is returned. Binary mode keeps line ends, and with them the size, the same
        // on every platform.
        std::ofstream(folder + "/" + name, std::ios::binary) << content;
        return name;
    }

    // The names the quarantine holds now, read by a store of its own.
    std::vector<std::string> namesInQuarantine() {
        // Reads the disk and not the window's list, so a test can compare the two. A quarantine
        // that cannot be read gives an empty result here, the same as an empty one.
        response::QuarantineStore store(files, folder);
        std::vector<std::string> names;
        for (const auto& entry :
             store.entries().value_or(std::vector<response::QuarantineEntry>{})) {
            names.push_back(entry.record.name);
        }
        return names;
    }

    QTreeWidget& list() { return child<QTreeWidget>(window, "quarantineList"); }
    QLabel& status() { return child<QLabel>(window, "status"); }

    // Every row as its four texts.
    std::vector<QStringList> rows() {
        std::vector<QStringList> shown;
        for (int row = 0; row < list().topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = list().topLevelItem(row);
            shown.push_back({item->text(0), item->text(1), item->text(2), item->text(3)});
        }
        return shown;
    }

    // Selects the rows whose original path (as shown) is one of `paths` as the user does: a
    // click on the first, Ctrl and a click on each further one.
    void select(const QStringList& paths) {
        // Rows are clicked in the order of the list, not of `paths`. The plain first click
        // replaces an earlier selection and the Ctrl clicks add to it.
        int selected = 0;
        for (int row = 0; row < list().topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = list().topLevelItem(row);
            if (paths.contains(item->text(1))) {
                // The click below goes to a position in the viewport, so the row has to be
                // scrolled into view first or the click would miss it.
                list().scrollToItem(item);
                QTest::mouseClick(list().viewport(), Qt::LeftButton,
                                  selected == 0 ? Qt::NoModifier : Qt::ControlModifier,
                                  list().visualItemRect(item).center());
                ++selected;
            }
        }
        // A fatal assertion in a helper leaves only the helper; the test that called it goes on.
        // The count also fails when one text matches several rows, as two files of unknown origin
        // would: 2 rows for 1 path.
        ASSERT_EQ(selected, paths.size()) << "rows to select are missing";
        // Counts what the widget itself holds as selected, which shows that the clicks arrived and
        // not only that the rows were found.
        ASSERT_EQ(list().selectedItems().size(), paths.size());
    }

    void clickButton(const char* name) { click(child<controls::PushButton>(window, name)); }

    TempDir home;
    TempDir tree;
    // A path only; the folder is not made here, and the test without a quarantine folder depends
    // on that. It has to stand after `home`, which its initialiser uses.
    std::string folder = home / "Karantina";
    FaultyFileSystem files;
    // The folder dialog and the questions answered from their queues, and nothing else.
    ScriptedDialogs dialogs{{ScriptedDialogs::Kind::Folder, ScriptedDialogs::Kind::Message},
                            ScriptedDialogs::Answers::OnlyQueued};
    OwnerWindow owner;
    // Declared last because it is built from the members above; it is therefore also destroyed
    // first, before anything it was given.
    QuarantineWindow window{&owner, files, folder, dialogs};
};

QString shown(const std::string& path) {
    return QString::fromStdString(path);
}

TEST_F(QuarantineWindowTest, ListsEachFileWithItsVirusPathSizeAndDate) {
    // A control character in a name shows escaped; Windows allows none in names.
#ifdef _WIN32
    const std::string oddName = "b/two  blanks.exe";
    const std::string oddNameShown = oddName;
#else
    const std::string oddName = "b/tab\tname.exe";
    const std::string oddNameShown = "b/tab\\tname.exe";
#endif
    // The lengths of the contents are the sizes expected in the third column: 10, 5 and 3. The
    // virus name of the second file holds a control character too, so escaping is checked in both
    // text columns.
    quarantined("a/one.exe", "EICAR-Test-File", "0123456789");
    quarantined(oddName, "W32.Contoh\x01", "12345");
    withoutRecord("stray.bin_vir", "abc");

    openWindow(window);

    // The quarantine time in local time.
    const QString date =
        QDateTime::fromSecsSinceEpoch(TakenAt).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // Sorted by their names in the quarantine: one.exe_vir, stray.bin_vir, tab\tname.exe_vir.
    const std::vector<QStringList> expected = {
        {QStringLiteral("EICAR-Test-File"), shown(tree / "a/one.exe"), QStringLiteral("10"), date},
        {QString(), QStringLiteral("(asal tidak diketahui)"), QStringLiteral("3"), QString()},
        {QStringLiteral("W32.Contoh\\x01"), shown(tree / oddNameShown), QStringLiteral("5"), date},
    };
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(status().text(), QStringLiteral("3 file di karantina."));
    EXPECT_FALSE(owner.isEnabled()) << "the main window is disabled while the list is open";

    // Nothing to act on until something is selected.
    EXPECT_FALSE(child<controls::PushButton>(window, "restoreButton").isEnabled());
    EXPECT_FALSE(child<controls::PushButton>(window, "deleteButton").isEnabled());
    // One selected row is enough to enable both buttons, which were disabled just before with the
    // same list open.
    select({shown(tree / "a/one.exe")});
    EXPECT_TRUE(child<controls::PushButton>(window, "restoreButton").isEnabled());
    EXPECT_TRUE(child<controls::PushButton>(window, "deleteButton").isEnabled());

    closeBy(window, CloseWay::Button, "closeButton");
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(QuarantineWindowTest, WithoutAQuarantineFolderTheListIsEmptyAndNoFolderIsMade) {
    openWindow(window);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(status().text(), QStringLiteral("Karantina kosong."));
    // Opening the window only reads: a missing folder counts as an empty quarantine and must not
    // be created by looking at it.
    EXPECT_FALSE(pathExists(folder));
}

TEST_F(QuarantineWindowTest, EachOpeningReadsTheQuarantineAgain) {
    quarantined("a/one.exe", "V");
    openWindow(window);
    ASSERT_EQ(rows().size(), 1u);
    window.close();

    // Added while the window is closed. The same window object is opened again, so a list kept
    // from the first opening would still have one row.
    quarantined("a/two.exe", "W");
    openWindow(window);
    ASSERT_EQ(rows().size(), 2u);
    // The new file is at index 1 because the list is sorted by quarantine name: one.exe_vir comes
    // before two.exe_vir.
    EXPECT_EQ(rows()[1][0], QStringLiteral("W")) << "the new file with its record";
    EXPECT_EQ(rows()[1][1], shown(tree / "a/two.exe"));
}

TEST_F(QuarantineWindowTest, PulihkanRestoresEverySelectedFileAndLeavesTheRestListed) {
    quarantined("a/one.exe", "V", "first\n");
    quarantined("b/two.exe", "V", "second\n");
    quarantined("c/three.exe", "V", "third\n");
    openWindow(window);

    // The first and the third file are taken and the one between them is not, so a restore of a
    // whole range or of the entire list would show up below.
    select({shown(tree / "a/one.exe"), shown(tree / "c/three.exe")});
    clickButton("restoreButton");

    EXPECT_EQ(readFileBytes(tree / "a/one.exe"), "first\n");
    EXPECT_EQ(readFileBytes(tree / "c/three.exe"), "third\n");
    // Quarantining took the file out of the tree, so it is there again only if it was restored by
    // mistake.
    EXPECT_FALSE(pathExists(tree / "b/two.exe"));
    ASSERT_EQ(rows().size(), 1u) << "the list is read again";
    EXPECT_EQ(rows()[0][1], shown(tree / "b/two.exe"));
    EXPECT_EQ(namesInQuarantine(), std::vector<std::string>{"two.exe_vir"});
    EXPECT_EQ(status().text(), QStringLiteral("2 file dipulihkan."));
    EXPECT_TRUE(status().toolTip().contains(shown(tree / "a/one.exe")));
    EXPECT_TRUE(dialogs.messages.empty()) << "a restore asks nothing";
}

TEST_F(QuarantineWindowTest, HapusAsksAndDeletesExactlyTheSelectionOnlyOnYa) {
    const struct {
        const char* label;
        QMessageBox::StandardButton answer;
        // In the order of the store's entries, by name: three.exe_vir stands before two.exe_vir
        // because h sorts before w.
        std::vector<std::string> left;
        QString status;
    } cases[] = {
        {"Ya", QMessageBox::Yes, {"two.exe_vir"}, QStringLiteral("2 file dihapus.")},
        {"Tidak",
         QMessageBox::No,
         {"one.exe_vir", "three.exe_vir", "two.exe_vir"},
         QStringLiteral("3 file di karantina.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both cases run in one fixture. Without this the two.exe_vir left by the first case would
        // still be in the folder when the second one quarantines its own files.
        std::filesystem::remove_all(folder);
        quarantined("a/one.exe", "V");
        quarantined("b/two.exe", "V");
        quarantined("c/three.exe", "V");
        // The recorded questions pile up over the cases; cleared here, the count of 1 below speaks
        // of this case alone.
        dialogs.messages.clear();
        dialogs.answers = {c.answer};
        openWindow(window);

        select({shown(tree / "a/one.exe"), shown(tree / "c/three.exe")});
        clickButton("deleteButton");

        // Fatal, because the next line takes the first element.
        ASSERT_EQ(dialogs.messages.size(), 1u);
        const auto& question = dialogs.messages[0];
        EXPECT_EQ(question.icon, QMessageBox::Question);
        EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(question.text,
                  QStringLiteral("Anda yakin akan menghapus 2 file ini dari karantina untuk "
                                 "selamanya?"));
        EXPECT_EQ(namesInQuarantine(), c.left);
        EXPECT_EQ(rows().size(), c.left.size());
        // After Tidak the line still has the text of the opening, a count of the files held, and
        // not a result such as 0 deleted.
        EXPECT_EQ(status().text(), c.status);
        for (const char* original : {"a/one.exe", "b/two.exe", "c/three.exe"}) {
            EXPECT_FALSE(pathExists(tree / original)) << "a delete restores nothing";
        }
        window.close();
    }
}

TEST_F(QuarantineWindowTest, AFileOfUnknownOriginGoesIntoTheFolderTheUserChooses) {
    const TempDir destination;
    const struct {
        const char* label;
        std::optional<QString> chosen;
        bool restored;
        QString status;
    } cases[] = {
        {"Cancelled", std::nullopt, false, QStringLiteral("0 file dipulihkan, 1 dilewati.")},
        {"Chosen", shown(destination.path()), true, QStringLiteral("1 file dipulihkan.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // In the second case the file is still there from the first; opening the stream truncates
        // it, so the same content is written again.
        withoutRecord("stray.bin_vir", "no record\n");
        dialogs.folders = {c.chosen};
        dialogs.folderPrompts.clear();
        dialogs.asked.clear();
        openWindow(window);

        // Without a record there is no path to select by; the row is found by the placeholder text
        // shown in the path column.
        select({QuarantineWindow::unknownOrigin()});
        clickButton("restoreButton");

        ASSERT_EQ(dialogs.folderPrompts.size(), 1);
        EXPECT_TRUE(dialogs.folderPrompts[0].contains(QStringLiteral("stray.bin_vir")));
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_NE(dialogs.asked[0].owner, nullptr);
        // The restored file loses the "_vir" ending: stray.bin_vir becomes stray.bin.
        EXPECT_EQ(pathExists(destination / "stray.bin"), c.restored);
        EXPECT_EQ(pathExists(folder + "/stray.bin_vir"), !c.restored);
        EXPECT_EQ(rows().size(), c.restored ? 0u : 1u);
        EXPECT_EQ(status().text(), c.status);
        window.close();
    }
    EXPECT_EQ(readFileBytes(destination / "stray.bin"), "no record\n");
}

TEST_F(QuarantineWindowTest, TheStatusLineCountsTheFilesThatFailed) {
    const struct {
        const char* label;
        const char* button;
        // A pointer to the set of names whose operation fails, so one loop body can set a
        // different fault for each button.
        std::set<std::string> FaultyFileSystem::*fault;
        QString status;
    } cases[] = {
        {"Restore", "restoreButton", &FaultyFileSystem::failMoveOut,
         QStringLiteral("2 file dipulihkan, 1 gagal.")},
        {"Delete", "deleteButton", &FaultyFileSystem::failRemove,
         QStringLiteral("2 file dihapus, 1 gagal.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(folder);
        quarantined("a/one.exe", "V");
        // The name in the quarantine, not the original path, is what the fault set and the later
        // checks are keyed by.
        const auto stuck = quarantined("b/two.exe", "V");
        quarantined("c/three.exe", "V");
        // Both sets are emptied because the first case leaves its fault behind. The new fault goes
        // in only after all three files are in the quarantine, so it strikes the button's action
        // and not the preparation.
        files.failMoveOut.clear();
        files.failRemove.clear();
        (files.*c.fault).insert(stuck);
        // Only the delete uses this answer, since a restore asks nothing; the assignment in the
        // next case replaces an unused one.
        dialogs.answers = {QMessageBox::Yes};
        openWindow(window);

        select({shown(tree / "a/one.exe"), shown(tree / "b/two.exe"), shown(tree / "c/three.exe")});
        clickButton(c.button);

        // Three are selected and one is stuck, so 2 succeed and 1 fails: a failure does not undo
        // or hide the others, and the failed file stays listed.
        EXPECT_EQ(status().text(), c.status);
        EXPECT_EQ(namesInQuarantine(), std::vector<std::string>{stuck});
        ASSERT_EQ(rows().size(), 1u);
        EXPECT_EQ(rows()[0][1], shown(tree / "b/two.exe"));
        EXPECT_TRUE(status().toolTip().contains(QStringLiteral("two.exe_vir: tidak dapat")))
            << status().toolTip().toStdString();
        window.close();
    }
}

TEST_F(QuarantineWindowTest, AFileChangedInTheQuarantineSinceItWasListedIsLeftAlone) {
    const auto name = quarantined("a/one.exe", "V", "as listed\n");
    dialogs.answers = {QMessageBox::Yes};
    openWindow(window);
    // The selection is made before the file is replaced, so the window still holds what it read at
    // opening: 10 bytes, against 24 in the new file.
    select({shown(tree / "a/one.exe")});
    // Behind the window's back: another content under the same name.
    std::filesystem::remove(folder + "/" + name);
    std::ofstream(folder + "/" + name, std::ios::binary) << "something else entirely\n";

    clickButton("deleteButton");

    // Ya was answered, yet the delete must not touch content the user never saw listed; the file
    // counts as failed and the tooltip gives the reason.
    EXPECT_EQ(readFileBytes(folder + "/" + name), "something else entirely\n");
    EXPECT_EQ(status().text(), QStringLiteral("0 file dihapus, 1 gagal."));
    EXPECT_TRUE(status().toolTip().contains(QStringLiteral("berubah sejak didaftar")));
}

TEST_F(QuarantineWindowTest, AQuarantineThatCannotBeReadShowsWhyInTheStatusLine) {
    const std::string records = folder + "/" + std::string(response::RecordFileName);
    const struct {
        const char* label;
        // Brings about the fault. It runs inside the loop, after the reset, so each case starts
        // from a folder that does not exist and makes its own.
        std::function<void()> damage;
        response::QuarantineProblem::Kind problem;
        std::string path; // of the problem
        std::string status;
    } cases[] = {
        {"ForeignRecordFile",
         [&] {
             std::filesystem::create_directories(folder);
             std::ofstream(records) << "# another program 7\n";
         },
         response::QuarantineProblem::Kind::RecordsUnreadable, records,
         "Catatan karantina '" + records + "' tidak dapat dibaca."},
        {"FolderUnusable",
         [this] {
             std::filesystem::create_directories(folder);
             files.failOwnFolder = true;
         },
         response::QuarantineProblem::Kind::FolderNotOpened, folder,
         "Folder karantina '" + folder + "' tidak dapat dibuka."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(folder);
        // The flag outlives a case because `files` belongs to the fixture; left set, it would
        // cause the wrong problem in a case that follows.
        files.failOwnFolder = false;
        c.damage();
        // The store is asked first, apart from the window. This pins down which problem the damage
        // causes, so a failure further down points at the window's wording and not at the setup.
        response::QuarantineStore store(files, folder);
        ASSERT_FALSE(store.entries().has_value());
        EXPECT_EQ(store.problem(), (response::QuarantineProblem{c.problem, c.path}));

        openWindow(window);

        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(status().text(), QString::fromStdString(c.status));
        window.close();
    }
}

// A line of the record file the store cannot use is counted in the status line, named with its
// number in the tooltip, and kept as it is through an action.
TEST_F(QuarantineWindowTest, ARecordLineItCannotUseIsCountedAndKept) {
    quarantined("a/first.exe", "W32.First");
    quarantined("b/second.exe", "W32.Second");
    const auto records = folder + "/" + std::string(response::RecordFileName);
    const std::string odd = "later.exe_vir\t/x\tV\t1\t0\t644\t0\t0\t0\t2025-12-14T14:08:37Z\tnew";
    { std::ofstream(records, std::ios::app | std::ios::binary) << odd << '\n'; }
    openWindow(window);
    EXPECT_EQ(status().text(),
              QStringLiteral("2 file di karantina. 1 baris catatan karantina tidak "
                             "dapat dipakai; dibiarkan apa adanya."));
    EXPECT_TRUE(status().toolTip().contains(QStringLiteral("baris 4: tidak dapat dibaca")))
        << status().toolTip().toStdString();

    // Restoring a file that has a usable record is the action through which the odd line has to
    // survive.
    select({shown(tree / "a/first.exe")});
    clickButton("restoreButton");
    EXPECT_TRUE(status().text().endsWith(
        QStringLiteral(" 1 baris catatan karantina tidak dapat dipakai; dibiarkan apa adanya.")))
        << status().text().toStdString();
    // Searched together with its line end, so a line that was cut short or run into another one is
    // not accepted.
    EXPECT_NE(readFileBytes(records).find(odd + "\n"), std::string::npos);
    window.close();
}

} // namespace
} // namespace trelin::auxwindows
