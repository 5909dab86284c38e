/*
 * Drives the main window through its start and its returns to focus, with a fixed date, a scripted
 * database and recorded message boxes. Each test changes the harness first, then calls
 * shownWindow(), which builds the window and lets the first activation run; a change to the
 * folders or the file system made later would miss the build. What the activation did is read from
 * three places: the messages in harness.dialogs, the status label and endProgramCalls. Tests of
 * the database set the date to 1 January 2011, before the outdated-release notice begins, so that
 * any message counted comes from the database.
 */
#include "AppHarness.h"
#include "support/DatabaseLinks.h"

#include <QTest>
#include <gtest/gtest.h>

namespace trelin::testing {
namespace {

// Only the start of the notice: the test compares with startsWith, so the address that follows may
// change without breaking it.
const QString Notice = QStringLiteral("ANTIVIRUS TRELIN BUATAN ANAK INDONESIA.\r\n"
                                      "download yang baru dari ");

// The cases around the turn of the year show that the whole date counts, not the month alone: 15
// March 2012 has a month below 11 and still brings the notice, while 31 December 2010 has one
// above 10 and brings none.
TEST(AntivirusActivation, TheOutdatedReleaseNoticeShowsFromTheFirstOfNovember2011) {
    const struct {
        platform::LocalDate date;
        bool notice;
    } cases[] = {
        {{2011, 10, 31}, false}, {{2011, 11, 1}, true},   {{2011, 12, 31}, true},
        {{2012, 3, 15}, true},   {{2010, 12, 31}, false},
    };
    for (const auto& c : cases) {
        // A harness of its own for each date, since the window is built once per harness and its
        // messages add up.
        AppHarness harness;
        harness.clock.date = c.date;
        harness.shownWindow();
        // The empty check comes first because front() on an empty vector is undefined.
        const bool shown = !harness.dialogs.messages.empty() &&
                           harness.dialogs.messages.front().title == QStringLiteral("Peringatan");
        EXPECT_EQ(shown, c.notice) << c.date.year << "-" << c.date.month << "-" << c.date.day;
        if (shown) {
            EXPECT_TRUE(harness.dialogs.messages.front().text.startsWith(Notice));
            EXPECT_EQ(harness.dialogs.messages.front().icon, QMessageBox::Warning);
        }
        // Checked with and without the notice: it only informs, so the start goes on to its normal
        // status and the program is not ended.
        EXPECT_EQ(harness.labelText("status"), QStringLiteral("Trelin Antivirus 2011"));
        EXPECT_EQ(harness.endProgramCalls, 0);
    }
}

// A plain file system that cannot open the one database file: it exists but is unreadable,
// which a run as root cannot produce through permissions.
class UnreadableDatabase : public platform::NativeFileSystem {
public:
    std::string databasePath;
    // The path is compared as plain text, so databasePath must be spelled exactly as the program
    // builds it; another spelling of the same file would be opened normally.
    std::unique_ptr<platform::InputFile> openRegularFile(const std::string& path,
                                                         platform::LinkPolicy links) override {
        if (path == databasePath) {
            return nullptr;
        }
        return platform::NativeFileSystem::openRegularFile(path, links);
    }
};

// Four ways for the database to be of no use, all expected to give the same single message and one
// call to end the program.
TEST(AntivirusActivation, AMissingHiddenOrUnreadableDatabaseEndsTheProgramAfterItsMessage) {
    enum class Fault { Missing, Hidden, Folder, Unreadable };
    for (const auto fault : {Fault::Missing, Fault::Hidden, Fault::Folder, Fault::Unreadable}) {
        AppHarness harness;
        // The harness's default date lies in 2026 and would add the outdated-release notice,
        // breaking the count of one message below.
        harness.clock.date = {2011, 1, 1};
        const std::string database = harness.programFolder / "Trelin.db";
        // The harness constructor has already written a good database, which must go before a
        // fault can take its place.
        std::filesystem::remove(database);
        switch (fault) {
        case Fault::Missing:
            break;
        case Fault::Hidden:
            // The content is a valid, empty database, so only the leading dot in the name can be
            // the reason it is not accepted.
            harness.programFolder.write(".Trelin.db", "Selesai:Selesai\r\n");
            break;
        case Fault::Folder:
            harness.programFolder.makeFolder("Trelin.db");
            break;
        case Fault::Unreadable: {
            harness.writeDatabase("Selesai:Selesai\r\n");
            auto files = std::make_unique<UnreadableDatabase>();
            // Set before the move, because harness.files is a pointer to the base class, which has
            // no databasePath.
            files->databasePath = database;
            // The window receives *files when it is built, so the exchange has to come before
            // shownWindow().
            harness.files = std::move(files);
            break;
        }
        }
        harness.shownWindow();
        // ASSERT rather than EXPECT, as front() below needs a message to be there.
        ASSERT_EQ(harness.dialogs.messages.size(), 1u) << static_cast<int>(fault);
        const auto& message = harness.dialogs.messages.front();
        EXPECT_EQ(message.title, QStringLiteral("Trelin Project"));
        EXPECT_EQ(message.text, QStringLiteral("Maaf...\r\nFile ''") +
                                    QString::fromStdString(database) + QStringLiteral("''"));
        EXPECT_EQ(message.icon, QMessageBox::NoIcon);
        EXPECT_EQ(harness.endProgramCalls, 1);
        EXPECT_EQ(harness.labelText("status"), QString()) << "no start status without a database";
    }
}

// With a second data folder, the first block leaves both places empty and expects both named in
// the message; the rest puts a database in the second place only and expects a normal start and a
// working scan.
TEST(AntivirusActivation, AMissingDatabaseNamesEveryPlaceAndAnInstalledOneServes) {
    {
        AppHarness harness;
        harness.clock.date = {2011, 1, 1};
        std::filesystem::remove(harness.programFolder / "Trelin.db");
        const TempDir installed;
        // Must be set before shownWindow(), because window() copies the list of folders when it
        // builds the window.
        harness.moreDataFolders = {installed.path()};
        harness.shownWindow();
        ASSERT_EQ(harness.dialogs.messages.size(), 1u);
        EXPECT_EQ(harness.dialogs.messages.front().text,
                  QStringLiteral("Maaf...\r\nFile ''") +
                      QString::fromStdString(harness.programFolder / "Trelin.db") +
                      QStringLiteral("''\r\nJuga dicari: ''") +
                      QString::fromStdString(installed / "Trelin.db") + QStringLiteral("''"));
        EXPECT_EQ(harness.endProgramCalls, 1);
    }
    AppHarness harness;
    harness.clock.date = {2011, 1, 1};
    std::filesystem::remove(harness.programFolder / "Trelin.db");
    const TempDir installed;
    installed.write("Trelin.db", "6851CF3C:EICAR-Test-File\r\nSelesai:Selesai\r\n");
    harness.moreDataFolders = {installed.path()};
    harness.scanFolder.write("eicar.com", eicar());
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    harness.shownWindow();
    EXPECT_TRUE(harness.dialogs.messages.empty());
    EXPECT_EQ(harness.endProgramCalls, 0);
    harness.click("scanButton");
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("Pemeriksaan selesai, 1 virus ditemukan."));
}

TEST(AntivirusActivation, ADamagedDatabaseIsNamedAtStartAndOnEveryReturnAndTheScanSaysSo) {
    AppHarness harness;
    harness.clock.date = {2011, 1, 1};
    harness.writeDatabase(
        "1A2B:w32.A\r\nbroken\r\n6C8A4B23:EICAR-Test-File\r\nSelesai:Selesai\r\n");
    // A clean file, so that the scan ends with no virus found and the status must still add that
    // CRC detection was incomplete.
    harness.scanFolder.write("clean.txt", "nothing to see");
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    auto& window = harness.shownWindow();

    const QString said = QStringLiteral("Database signature ''") +
                         QString::fromStdString(harness.programFolder / "Trelin.db") +
                         QStringLiteral("'' rusak: baris 2 (\"broken\") tidak memiliki titik "
                                        "dua; entri mulai baris 3 (\"6C8A4B23:EICAR-Test-File\") "
                                        "tidak dapat dicari.\r\nPemeriksaan dengan CRC tidak akan "
                                        "berjalan lengkap sampai database diganti.");
    ASSERT_EQ(harness.dialogs.messages.size(), 1u);
    EXPECT_EQ(harness.dialogs.messages.front().text, said);
    EXPECT_EQ(harness.dialogs.messages.front().icon, QMessageBox::Warning);
    EXPECT_EQ(harness.endProgramCalls, 0) << "the entries it reaches still serve";
    EXPECT_EQ(harness.labelText("status"), QStringLiteral("Trelin Antivirus 2011"));

    // Calls the steps directly instead of moving the focus; the same message must come a second
    // time, not just once per run.
    window.runActivationSteps();
    ASSERT_EQ(harness.dialogs.messages.size(), 2u);
    EXPECT_EQ(harness.dialogs.messages.back().text, said);

    harness.click("scanButton");
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("Pemeriksaan selesai, tak ada virus ditemukan. Deteksi CRC tidak "
                             "berjalan lengkap."));
}

// Each link in the table says whether it is usable. A usable one must start without a message and
// find the EICAR file; any other must look exactly like a missing database.
TEST(AntivirusActivation, ADatabaseLinkServesOnlyWhenItLeadsToAReadableFile) {
    for (const auto& link : DatabaseLinks) {
        AppHarness harness;
        harness.clock.date = {2011, 1, 1};
        const TempDir dir;
        if (const auto error =
                makeDatabaseLink(dir, harness.programFolder.path(), link.target,
                                 "6851CF3C:EICAR-Test-File\r\nSelesai:Selesai\r\n")) {
            // Skips the whole test, not just this link, as soon as one link cannot be made.
            GTEST_SKIP() << "symbolic links cannot be made here: " << error.message();
        }
        const auto infected = harness.scanFolder.write("eicar.com", eicar());
        harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
        harness.shownWindow();
        if (!link.usable) {
            ASSERT_EQ(harness.dialogs.messages.size(), 1u) << link.label;
            EXPECT_EQ(harness.dialogs.messages.front().text,
                      QStringLiteral("Maaf...\r\nFile ''") +
                          QString::fromStdString(harness.programFolder / "Trelin.db") +
                          QStringLiteral("''"))
                << link.label;
            EXPECT_EQ(harness.endProgramCalls, 1) << link.label;
            // The program has asked to end here, so there is no scan to check for this link.
            continue;
        }
        EXPECT_TRUE(harness.dialogs.messages.empty()) << link.label;
        EXPECT_EQ(harness.endProgramCalls, 0) << link.label;
        harness.click("scanButton");
        ASSERT_EQ(harness.window().rowCount(), 1u) << link.label;
        // Rows are numbered from 1, so rowPath(1) is the only row.
        EXPECT_EQ(harness.window().rowPath(1), infected) << link.label;
    }
}

// Keeps the harness's default date in 2026, so each run of the activation steps adds one notice
// and can be counted.
TEST(AntivirusActivation, RunsAgainOnReturnFromAnOwnWindowButNotFromAMessageBox) {
    AppHarness harness;
    auto& window = harness.shownWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto afterStart = harness.dialogs.messages.size();
    // Overwrites the start status, so that its return further down proves the steps ran again.
    window.setCaption(view::Control::Status, "something else");

    QWidget about;
    // This call is what makes the window count as the program's own; the second half shows a plain
    // widget without it.
    window.adoptAuxiliaryWindow(&about);
    about.show();
    about.activateWindow();
    // Focus changes arrive asynchronously. Unless this window really becomes active, going back to
    // the main window would be no return at all.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    about.close();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.labelText("status"), QStringLiteral("Trelin Antivirus 2011"));
    EXPECT_EQ(harness.dialogs.messages.size(), afterStart + 1) << "the notice shows again";

    // A window the program does not own (a message box, a dialog) brings no activation.
    window.setCaption(view::Control::Status, "after a message box");
    QWidget messageBox;
    messageBox.show();
    messageBox.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&messageBox));
    messageBox.close();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QCoreApplication::processEvents();
    // The caption set before the box is still there, so the steps did not run.
    EXPECT_EQ(harness.labelText("status"), QStringLiteral("after a message box"));
}

} // namespace
} // namespace trelin::testing
