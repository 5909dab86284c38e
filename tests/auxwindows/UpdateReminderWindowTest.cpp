// The update reminder: the update site opened on request, the reminder closed the moment
// "Tidak" gets the focus however it gets it, the main window usable all the while, and a
// database installed from a file with what changed or why it was refused.

#include "auxwindows/UpdateReminderWindow.h"

#include "WindowTestKit.h"
#include "controls/PushButton.h"
#include "platform/NativeServices.h"
#include "support/MinisignSigner.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "view/WebAddresses.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace trelin::auxwindows {
namespace {

using namespace testing;
using controls::PushButton;

// SetUp opens the reminder before each test body, so the tests start with it visible. Databases
// and keys are written only afterwards, which works because the updater reads them when an install
// is asked for.
class UpdateReminderWindowTest : public ::testing::Test {
protected:
    void SetUp() override { openWindow(window); }

    PushButton& updateButton() { return child<PushButton>(window, "updateButton"); }
    PushButton& cancelButton() { return child<PushButton>(window, "cancelButton"); }
    PushButton& fromFileButton() { return child<PushButton>(window, "fromFileButton"); }

    // Stands in for the system's browser: it records the addresses asked for, and a test can make
    // it report failure through succeeds.
    RecordingShell shell;
    OwnerWindow owner;
    ::trelin::testing::ScriptedDialogs dialogs;
    ::trelin::testing::TempDir dir;
    ::trelin::testing::MinisignSigner signer;
    platform::NativeFileSystem files;
    // Counts the calls of the window's callback for an installed database, so a refusal or a
    // cancelled dialog must leave it at 0.
    int installs = 0;
    // Declared last, since it takes references to the members above and its updater is built from
    // dir and files. The program's folder holds the database shipped with it and the public key;
    // installs go to the user's folder.
    UpdateReminderWindow window{
        &owner, shell, dialogs,
        signatures::DatabaseUpdater(files, {dir / "program"}, dir / "user/trelin"),
        [this] { ++installs; }};
};

TEST_F(UpdateReminderWindowTest,
       UpdateSekarangOpensTheUpdateSiteEveryTimeAndLeavesTheReminderOpen) {
    for (int press = 1; press <= 3; ++press) {
        click(updateButton());
        EXPECT_TRUE(window.isVisible()) << "press " << press;
    }
    // Three presses must give three openings, so a press is neither swallowed nor merged with an
    // earlier one.
    EXPECT_EQ(shell.addresses, std::vector<std::string>(3, view::UpdateSiteAddress));
    EXPECT_TRUE(shell.scripts.empty());
}

TEST_F(UpdateReminderWindowTest, ABrowserThatCannotStartLeavesTheAddressInAMessage) {
    shell.succeeds = false;
    click(updateButton());
    // The attempt is recorded even though it failed, so exactly one try was made before the
    // message appeared.
    EXPECT_EQ(shell.addresses.size(), 1u);
    EXPECT_TRUE(window.isVisible());
    // The focus must come back here after the message; landing on "Tidak" would close the
    // reminder.
    EXPECT_TRUE(updateButton().hasFocus());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].owner, &window);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Browser tidak dapat dibuka"));
    EXPECT_TRUE(dialogs.messages[0].text.endsWith(QString::fromUtf8(view::UpdateSiteAddress)))
        << dialogs.messages[0].text.toStdString();

    // The count of messages is still 1 after the second press, so success adds none.
    shell.succeeds = true;
    click(updateButton());
    EXPECT_EQ(dialogs.messages.size(), 1u); // a browser that starts needs no word
}

TEST_F(UpdateReminderWindowTest, LeavesTheMainWindowUsableWhileOpenAndAfter) {
    EXPECT_TRUE(owner.isEnabled());
    click(updateButton());
    EXPECT_TRUE(owner.isEnabled());
    closeBy(window, CloseWay::CloseBox, "cancelButton");
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(UpdateReminderWindowTest, UpdateSekarangHoldsTheFocusWhenTheReminderOpens) {
    EXPECT_TRUE(updateButton().hasFocus());
    EXPECT_TRUE(window.isVisible());
}

// How the focus reaches "Tidak": each of these closes the reminder at once, without a click.
struct FocusWay {
    const char* name;
    void (*reach)(PushButton& updateButton, PushButton& cancelButton);
};

void PrintTo(const FocusWay& way, std::ostream* out) {
    *out << way.name;
}

class UpdateReminderWindowCancelTest : public UpdateReminderWindowTest,
                                       public ::testing::WithParamInterface<FocusWay> {};

TEST_P(UpdateReminderWindowCancelTest, TidakClosesTheReminderAsSoonAsItGetsTheFocus) {
    // The ways start from "Update Sekarang"; if the focus were elsewhere, the closing below would
    // not show what it is meant to.
    ASSERT_TRUE(updateButton().hasFocus());
    GetParam().reach(updateButton(), cancelButton());
    // Lets anything queued by the change of focus run before the window's state is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(shell.addresses.empty());
    EXPECT_TRUE(owner.isEnabled());
}

// A window that came back with the focus still on "Tidak" would close itself at once. The events
// are processed after reopening too, so a delayed closing would also be caught.
TEST_P(UpdateReminderWindowCancelTest, TheReminderOpensAgainWithUpdateSekarangFocusedAndStaysOpen) {
    GetParam().reach(updateButton(), cancelButton());
    QCoreApplication::processEvents();
    ASSERT_FALSE(window.isVisible());

    openWindow(window);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(updateButton().hasFocus());
}

// One key in either direction must land on "Tidak", although the window has a third button for the
// file. A tab order that put that button in between would leave the reminder open and fail here.
// The mouse case presses without releasing, so it is the focus that closes the window, not a
// completed click.
INSTANTIATE_TEST_SUITE_P(
    Ways, UpdateReminderWindowCancelTest,
    ::testing::Values(
        FocusWay{"Tab", [](PushButton& from, PushButton&) { QTest::keyClick(&from, Qt::Key_Tab); }},
        FocusWay{"ShiftTab",
                 [](PushButton& from, PushButton&) {
                     QTest::keyClick(&from, Qt::Key_Backtab, Qt::ShiftModifier);
                 }},
        FocusWay{"Right",
                 [](PushButton& from, PushButton&) { QTest::keyClick(&from, Qt::Key_Right); }},
        FocusWay{"Left",
                 [](PushButton& from, PushButton&) { QTest::keyClick(&from, Qt::Key_Left); }},
        FocusWay{"Up", [](PushButton& from, PushButton&) { QTest::keyClick(&from, Qt::Key_Up); }},
        FocusWay{"Down",
                 [](PushButton& from, PushButton&) { QTest::keyClick(&from, Qt::Key_Down); }},
        FocusWay{"MousePress",
                 [](PushButton&, PushButton& to) {
                     QTest::mousePress(&to, Qt::LeftButton, Qt::NoModifier, to.rect().center());
                 }}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(UpdateReminderWindowTest, OpeningItAgainWhileOpenKeepsTheOneWindowWhereItIs) {
    // Moved away from where it opened, so a second opening that placed the window afresh would be
    // noticed.
    const QPoint placed = window.pos() + QPoint(30, 20);
    window.move(placed);
    openWindow(window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), placed);
    EXPECT_TRUE(updateButton().hasFocus());
}

TEST_F(UpdateReminderWindowTest, LooksAsLaidOut) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pengingat Update"));
    EXPECT_EQ(window.size(), QSize(367, 194));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0, 0, 192));
    // Equal cache keys mean the reminder shares the main window's icon, not merely one that looks
    // like it.
    EXPECT_EQ(window.windowIcon().cacheKey(), owner.windowIcon().cacheKey());
    // The labels are listed from top to bottom, not by index, and measured in twips. The line
    // checked below them is in pixels.
    expectPlaces(window, {{"lblvalue(3)", {480, 0, 4815, 255}},
                          {"lblvalue(0)", {600, 360, 4455, 615}},
                          {"lblvalue(2)", {600, 1080, 3255, 375}},
                          {"lblvalue(1)", {960, 1560, 4455, 255}},
                          {"updateButton", {1800, 1920, 1695, 375}},
                          {"cancelButton", {3600, 1920, 1815, 375}},
                          {"fromFileButton", {1800, 2400, 3615, 375}}});
    EXPECT_EQ(child<QWidget>(window, "line").geometry(), QRect(40, 64, 305, 1));

    // Ordered by index, unlike the places above: lblvalue(3), the topmost, is the empty one.
    const QString texts[] = {QStringLiteral("Update database virus disini"),
                             QStringLiteral("Update database virus terbaru di ") +
                                 QString::fromLatin1(view::UpdateSiteAddress),
                             QStringLiteral("Pengingat Update!"), QString()};
    for (int index = 0; index < 4; ++index) {
        QLabel* label = window.lblvalue(index);
        EXPECT_EQ(label->text(), texts[index]) << index;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 255, 0)) << index;
        // Only lblvalue(1) paints its own background; the others let the window show through.
        EXPECT_EQ(label->autoFillBackground(), index == 1) << index;
    }
    // What shows behind the labels' text is the window's blue, the opaque label's included.
    const QImage shown = window.grab().toImage();
    for (int index = 0; index < 4; ++index) {
        // Just above the bottom row, which Line1 crosses under lblvalue(0).
        const QPoint blank = window.lblvalue(index)->geometry().bottomLeft() - QPoint(0, 1);
        EXPECT_EQ(shown.pixelColor(blank).name().toStdString(), "#0000c0") << index;
    }
    EXPECT_EQ(updateButton().caption(), QStringLiteral("Update Sekarang"));
    EXPECT_EQ(cancelButton().caption(), QStringLiteral("Tidak"));
    EXPECT_EQ(fromFileButton().caption(), QStringLiteral("Perbarui dari &file..."));
    for (PushButton* button : {&updateButton(), &cancelButton()}) {
        EXPECT_EQ(button->font().family(), QStringLiteral("MS Sans Serif"));
        EXPECT_EQ(button->hoverTextColor(), button->textColor());
    }
}

TEST_F(UpdateReminderWindowTest, ASignedDatabaseFromAFileIsInstalledAndItsChangesShown) {
    dir.write("program/Trelin.db", "Versi:2026121901\n6851CF3C:Lama\nSelesai:Selesai\n");
    dir.write("program/trelin.pub", signer.publicKeyText());
    // Kept in one string because the signature must cover exactly the bytes in the file, and the
    // installed copy is compared with them afterwards. Against the old database 6851CF3C keeps its
    // key but changes its name, and FFFF is new: one added, none removed, one renamed.
    const std::string newer = "Versi:2026121902\n6851CF3C:Baru\nFFFF:Tambah\nSelesai:Selesai\n";
    const auto path = dir.write("unduhan/Trelin.db", newer);
    // The signature lies beside the database, under the same name with .minisig added.
    dir.write("unduhan/Trelin.db.minisig", signer.sign(newer, "timestamp:1"));
    dialogs.openFile = QString::fromStdString(path);

    click(fromFileButton());

    ASSERT_EQ(dialogs.openFileTitles, QStringList{QStringLiteral("Perbarui dari file")});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Information);
    const QString text = dialogs.messages[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Database terpasang: ") +
                                QString::fromStdString(dir / "user/trelin/Trelin.db")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("Perubahan: 1 entri ditambahkan, 0 dihapus, 1 diganti nama")));
    EXPECT_TRUE(text.contains(QStringLiteral("~ 6851CF3C Lama -> Baru")));
    EXPECT_EQ(trelin::testing::readFileBytes(dir / "user/trelin/Trelin.db"), newer);
    EXPECT_EQ(installs, 1);
    // The reminder stays open and the focus stays on the file button, since passing it to "Tidak"
    // would close the window.
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(fromFileButton().hasFocus());
}

TEST_F(UpdateReminderWindowTest, ARefusedDatabaseIsNamedWithWhyAndNothingChanges) {
    dir.write("program/Trelin.db", "Versi:2026121901\n6851CF3C:Lama\nSelesai:Selesai\n");
    dir.write("program/trelin.pub", signer.publicKeyText());
    // The key is in place and the version is newer than the installed one, which leaves the absent
    // signature file as the reason for the refusal.
    const auto path = dir.write("unduhan/Trelin.db", "Versi:2026121902\nSelesai:Selesai\n");
    dialogs.openFile = QString::fromStdString(path);

    click(fromFileButton());

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("Pembaruan ditolak: tanda tangan tidak ditemukan: ") +
                  QString::fromStdString(path) +
                  QStringLiteral(".minisig (--tanpa-tanda-tangan memasangnya tanpa pemeriksaan); "
                                 "database yang dipakai tidak berubah."));
    EXPECT_EQ(installs, 0);
    // The user's folder must not gain a database, not even a partial one, when the file is
    // refused.
    EXPECT_FALSE(std::filesystem::exists(dir / "user/trelin/Trelin.db"));
}

// The shortcut comes from the & in the button's caption. The key is sent to "Update Sekarang", and
// the scripted dialog answers as if cancelled, so the recorded title alone shows that the button
// acted.
TEST_F(UpdateReminderWindowTest, AltFAsksForTheFileWithoutTheFocusLeavingUpdateSekarang) {
    dialogs.openFile = std::nullopt;
    QTest::keyClick(&updateButton(), Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(dialogs.openFileTitles, QStringList{QStringLiteral("Perbarui dari file")});
    EXPECT_TRUE(window.isVisible());
}

TEST_F(UpdateReminderWindowTest, ACancelledFileDialogChangesNothing) {
    dialogs.openFile = std::nullopt;
    click(fromFileButton());
    // The dialog did open, so the empty messages and the zero installs come from the cancelling
    // and not from a click that did nothing.
    EXPECT_EQ(dialogs.openFileTitles.size(), 1);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(installs, 0);
    EXPECT_TRUE(window.isVisible());
}

} // namespace
} // namespace trelin::auxwindows
