/*
 * Opens the main window's secondary windows through its menu entries and buttons, then inspects
 * them among the application's top-level widgets. The helpers tell such a window from the main
 * window and its menus, so a test must have just one of them open when it asks for the other
 * window. The tests check that a window opens once, blocks the main window where it should, brings
 * the activation steps on closing, and shows the quarantine, scan records or signatures of the
 * same harness.
 */
#include "AppHarness.h"
#include "response/QuarantineStore.h"
#include "support/ScannedRow.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace trelin::testing {
namespace {

// The top-level windows other than the main window, by title.
QStringList openWindowTitles(const QWidget& main) {
    // Windows without a title and menus are left out, and the titles are sorted because the order
    // of topLevelWidgets() is not fixed.
    QStringList titles;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != &main && widget->isVisible() && !widget->windowTitle().isEmpty() &&
            !qobject_cast<QMenu*>(widget)) {
            titles << widget->windowTitle();
        }
    }
    titles.sort();
    return titles;
}

// The one open window besides the main window and its menu.
QWidget* theOtherWindow(const QWidget& main) {
    // Returns null when nothing else is open; with several open, the last one met wins, so callers
    // keep to one.
    QWidget* other = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != &main && widget->isVisible() && !qobject_cast<QMenu*>(widget)) {
            other = widget;
        }
    }
    return other;
}

void trigger(app::Antivirus& window, const char* entry) {
    auto* action = window.findChild<QAction*>(QString::fromLatin1(entry));
    // A failed ASSERT leaves only this helper, not the test that called it, so callers still check
    // for the window themselves.
    ASSERT_NE(action, nullptr) << entry;
    action->trigger();
}

// The update window is the exception in the table: it leaves the main window enabled, while the
// other six disable it.
TEST(AntivirusAuxiliaryWindows, EachEntryOpensOneWindowOfItsKindAndDisablesTheMainWindow) {
    const struct {
        const char* entry;
        bool disablesMain;
    } entries[] = {{"inspectFileEntry", true},   {"externalToolEntry", true},
                   {"signatureListEntry", true}, {"aboutEntry", true},
                   {"quarantineEntry", true},    {"historyEntry", true},
                   {"updateButton", false}};
    for (const auto& entry : entries) {
        AppHarness harness;
        auto& window = harness.shownWindow();
        // Taken after the start, so that the comparison counts only what the entry itself opens.
        const QStringList before = openWindowTitles(window);
        // The second round asks for a window that is already open; the total may still grow by one
        // only.
        for (int time = 0; time < 2; ++time) {
            // Compared as string_view so that the text counts, not the pointer. This entry is a
            // button and needs a click; the others are actions.
            if (std::string_view(entry.entry) == "updateButton") {
                harness.click(entry.entry);
            } else {
                trigger(window, entry.entry);
            }
        }
        const QStringList after = openWindowTitles(window);
        ASSERT_EQ(after.size(), before.size() + 1) << entry.entry << ": one window, not two";
        EXPECT_EQ(window.isEnabled(), !entry.disablesMain) << entry.entry;

        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget != &window && widget->isVisible() && !qobject_cast<QMenu*>(widget)) {
                widget->close();
            }
        }
        EXPECT_TRUE(window.isEnabled()) << entry.entry << ": enabled again after closing";
    }
}

// The default date in 2026 makes every run of the steps add one notice, so one closing must add
// exactly one.
TEST(AntivirusAuxiliaryWindows, ClosingAnOwnWindowRunsTheActivationStepsAgain) {
    for (const char* entry : {"aboutEntry", "quarantineEntry"}) {
        SCOPED_TRACE(entry);
        AppHarness harness;
        auto& window = harness.shownWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const auto noticesBefore = harness.dialogs.messages.size();
        // A text the steps must replace; without it the start status would already be there and
        // prove nothing.
        window.setCaption(view::Control::Status, "before the window");

        trigger(window, entry);
        QWidget* other = theOtherWindow(window);
        ASSERT_NE(other, nullptr);
        // The window must truly hold the focus first, or the main window would have nothing to
        // return from.
        other->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(other));
        // Closed before the main window is activated, since that one may be disabled while the
        // other is open.
        other->close();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The steps run from the event loop once the focus is back.
        for (int turn = 0; turn < 100 && harness.dialogs.messages.size() == noticesBefore; ++turn) {
            // Stops at the first new message; the limit of 100 turns makes a missing notice fail
            // below instead of hanging the test.
            QCoreApplication::processEvents();
        }

        EXPECT_TRUE(window.isEnabled());
        EXPECT_EQ(harness.labelText("status"), QStringLiteral("Trelin Antivirus 2011"));
        EXPECT_EQ(harness.dialogs.messages.size(), noticesBefore + 1);
    }
}

// The file is entered through a store of the test's own, set on the folder the session names, and
// must then appear in the window.
TEST(AntivirusAuxiliaryWindows, TheQuarantineWindowListsTheSessionsQuarantine) {
    AppHarness harness;
    const auto path = harness.scanFolder.write("virus.com", eicar());
    {
        // window() builds the main window without showing it, which is enough to ask for the
        // folder. The block ends the store before the quarantine window opens.
        response::QuarantineStore store(*harness.files,
                                        harness.window().session().quarantineFolder());
        ASSERT_EQ(store.add(scannedRow("EICAR-Test-File", path, eicar().size())),
                  platform::Change::Done);
    }
    auto& window = harness.shownWindow();
    trigger(window, "quarantineEntry");
    QWidget* quarantine = theOtherWindow(window);
    ASSERT_NE(quarantine, nullptr);
    EXPECT_EQ(quarantine->windowTitle(), QStringLiteral("Karantina"));
    EXPECT_FALSE(window.isEnabled());
    auto* list = quarantine->findChild<QTreeWidget*>(QStringLiteral("quarantineList"));
    ASSERT_NE(list, nullptr);
    // One file added, one row: column 0 holds the virus name and column 1 the path it was found
    // at.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("EICAR-Test-File"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QString::fromStdString(path));
    quarantine->close();
}

// The window's own scans are recorded in its record folder, and Riwayat lists them with what
// Hapus did after.
TEST(AntivirusAuxiliaryWindows, TheHistoryWindowListsTheWindowsOwnScans) {
    AppHarness harness;
    const auto path = harness.scanFolder.write("virus.com", eicar());
    // The folder dialog's answer, which has to be ready before the scan button is clicked.
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    auto& window = harness.shownWindow();
    harness.click("scanButton");
    // Deletes after the scan and before the history is opened, so the record must hold both the
    // detection and what was done about it.
    harness.click("deleteButton");

    trigger(window, "historyEntry");

    QWidget* history = theOtherWindow(window);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->windowTitle(), QStringLiteral("Riwayat"));
    auto* scans = history->findChild<QTreeWidget*>(QStringLiteral("scanList"));
    auto* details = history->findChild<QTreeWidget*>(QStringLiteral("detailList"));
    ASSERT_NE(scans, nullptr);
    ASSERT_NE(details, nullptr);
    ASSERT_EQ(scans->topLevelItemCount(), 1);
    EXPECT_EQ(scans->topLevelItem(0)->text(1), QString::fromStdString(harness.scanFolder.path()));
    EXPECT_EQ(scans->topLevelItem(0)->text(5), QStringLiteral("ditemukan"));
    // The details of the one scan: row 0 is the detection with its path, row 1 the deletion and
    // its result.
    ASSERT_EQ(details->topLevelItemCount(), 2) << "the newest scan is selected";
    EXPECT_EQ(details->topLevelItem(0)->text(2), QString::fromStdString(path));
    EXPECT_EQ(details->topLevelItem(1)->text(0), QStringLiteral("Hapus"));
    EXPECT_EQ(details->topLevelItem(1)->text(3), QStringLiteral("dihapus"));
    history->close();
}

// Uses the harness's own database: its three EICAR entries and the six built-in names give 9, and
// its closing Selesai line is not counted.
TEST(AntivirusAuxiliaryWindows, TheSignatureListShowsTheDatabaseBesideTheProgram) {
    AppHarness harness;
    auto& window = harness.shownWindow();
    trigger(window, "signatureListEntry");
    QWidget* list = theOtherWindow(window);
    ASSERT_NE(list, nullptr);
    // Three database names and the six built-in ones.
    const QString count = QStringLiteral("Jumlah Signature : 9");
    bool found = false;
    for (const QLabel* label : list->findChildren<QLabel*>()) {
        // Keeps an earlier match while the loop goes on. The label only has to start with the
        // count, so text may follow it.
        found = found || label->text().startsWith(count);
    }
    EXPECT_TRUE(found);
    list->close();
}

} // namespace
} // namespace trelin::testing
