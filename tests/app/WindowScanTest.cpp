/*
 * Drives the main window through whole scans and checks what the user then sees: rows, counters,
 * status line, tooltips, saved records and quarantined files. A test fills a temporary folder,
 * sets the folder that the replaced dialog will answer with, and clicks the window's buttons. The
 * click on the scan button returns only when the scan has ended, so results are read straight
 * after it, and anything meant to happen during a scan must be queued beforehand. Replaced file
 * services and folders are put into the harness before its window is first asked for.
 */
#include "AppHarness.h"
#include "digeststore/StoreFolder.h"
#include "history/RecordStore.h"
#include "history/ReportText.h"
#include "platform/Paths.h"
#include "support/FaultyFileSystem.h"
#include "support/Joined.h"
#include "support/ObservedFolder.h"
#include "support/SystemError.h"

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <thread>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace trelin::testing {
namespace {

// One string for each row, its four columns joined by bars: virus name, path, size and remark. A
// row without a remark ends in a bar, as in "EICAR-Test-File|/x/eicar.com|68|".
QStringList rowTexts(AppHarness& harness) {
    QStringList texts;
    auto* list = qobject_cast<QTreeWidget*>(harness.child("resultList"));
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const auto* item = list->topLevelItem(row);
        texts << item->text(0) + "|" + item->text(1) + "|" + item->text(2) + "|" + item->text(3);
    }
    return texts;
}

// The clean file counts as examined but gets no row, hence 2 examined, 1 found and a single line
// in the list. The 68 in that line is the size in bytes of the EICAR test file.
TEST(AntivirusWindowScan, AScanChosenThroughTheFolderDialogListsWhatItFinds) {
    AppHarness harness;
    const auto infected = harness.scanFolder.write("sub/eicar.com", eicar());
    harness.scanFolder.write("clean.txt", "nothing to see");
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    harness.shownWindow();

    harness.click("scanButton");

    EXPECT_EQ(harness.dialogs.folderPrompts,
              QStringList{QStringLiteral("Pilih lokasi yang akan di periksa.")});
    EXPECT_EQ(rowTexts(harness),
              QStringList{QStringLiteral("EICAR-Test-File|") + QString::fromStdString(infected) +
                          QStringLiteral("|68|")});
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("Pemeriksaan selesai, 1 virus ditemukan."));
    EXPECT_EQ(harness.labelText("examinedCount"), QStringLiteral("2"));
    EXPECT_EQ(harness.labelText("totalCount"), QStringLiteral("2"));
    EXPECT_EQ(harness.labelText("foundCount"), QStringLiteral("1"));
    EXPECT_EQ(harness.labelText("percentComplete"), QStringLiteral("100 % Complete..."));
    EXPECT_EQ(qobject_cast<QProgressBar*>(harness.child("progressBar"))->value(), 100);
    // These are disabled while a scan runs, so finding them enabled shows that the window has left
    // its scanning state.
    for (const char* name : {"deleteButton", "quarantineButton", "menuButton"}) {
        EXPECT_TRUE(harness.child(name)->isEnabled()) << name;
    }
}

// The system's file services, refusing to open the folders a test names as the system refuses
// a user without permission (which a run as root cannot arrange through permissions).
class RefusingFileSystem : public platform::NativeFileSystem {
public:
    std::set<std::string> refused; // folders, each ending with the separator

    // The folder asked for is opened as usual and wrapped, and the refusal sits in the hook for
    // its subfolders. The hook looks into `refused` at each call, so a test can change the set
    // between two scans. It holds a pointer to this object, which must therefore outlive the
    // folders it opened.
    std::unique_ptr<platform::OpenFolder> openFolder(const std::string& folder) override {
        auto hooks = std::make_shared<ObservedFolder::Hooks>();
        hooks->openSubfolder =
            [this](
                const std::string& path,
                const ObservedFolder::FolderOpener& open) -> std::unique_ptr<platform::OpenFolder> {
            if (refused.contains(path)) {
                // The system's error is set before null is returned, since the reason shown to the
                // user, "akses ditolak", comes from it.
                setAccessDenied();
                return nullptr;
            }
            return open();
        };
        return ObservedFolder::observe(platform::NativeFileSystem::openFolder(folder), folder,
                                       std::move(hooks));
    }
};

TEST(AntivirusWindowScan, TheOutcomeCountsWhatCouldNotBeReadAndTheTooltipNamesIt) {
    AppHarness harness;
    const int lockedFolders = 23; // more than the tooltip names
    auto files = std::make_unique<RefusingFileSystem>();
    for (int i = 0; i < lockedFolders; ++i) {
        // Counting from 100 gives each name three digits, locked100 to locked122, so that order by
        // name is also order by number and locked100 is the first one listed.
        const std::string name = "locked" + std::to_string(100 + i);
        harness.scanFolder.write(name + "/eicar.com", eicar());
        // The separator at the end is needed: the hook compares whole strings, and a name without
        // it would never match.
        files->refused.insert(harness.scanFolder / name + platform::PathSeparator);
    }
    harness.scanFolder.write("clean.txt", "nothing to see");
    harness.files = std::move(files);
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    harness.shownWindow();

    harness.click("scanButton");

    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("Pemeriksaan selesai, tak ada virus ditemukan. 23 tidak dapat "
                             "dibaca."));
    // After the outcome, when the label is too narrow for it: a heading, twenty entries and the
    // rest counted.
    QStringList tip = harness.child("status")->toolTip().split('\n');
    // The tooltip may begin with the full outcome, so the list is looked for by its heading and
    // everything before it is cut off.
    const auto heading = tip.indexOf(QStringLiteral("Tidak dapat dibaca:"));
    ASSERT_GE(heading, 0) << tip.join('|').toStdString();
    tip = tip.mid(heading);
    // One heading, twenty names and one closing line make 22. Of the 23 folders 23 - 20 = 3 are
    // left for that last line, while the window itself still keeps all 23.
    ASSERT_EQ(tip.size(), 22);
    EXPECT_EQ(tip[1], QString::fromStdString(harness.scanFolder / "locked100/") +
                          QStringLiteral(" (akses ditolak)"));
    EXPECT_EQ(tip.back(), QStringLiteral("... dan 3 lainnya"));
    EXPECT_EQ(harness.window().unreadable().size(), 23u);

    // A scan that reads everything leaves nothing behind from the last one.
    static_cast<RefusingFileSystem&>(*harness.files).refused.clear();
    // With nothing refused any more, the same tree gives up its 23 viruses, and neither the status
    // nor its tooltip may still speak of unreadable folders.
    harness.click("scanButton");
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("Pemeriksaan selesai, 23 virus ditemukan."));
    EXPECT_FALSE(harness.child("status")->toolTip().contains(QStringLiteral("dibaca")));
}

#ifndef _WIN32
// The facts of a record that do not depend on which program wrote it or when.
std::string factsOf(const history::ScanRecord& record) {
    // The program's name is left out on purpose, as the window and trelin-scan differ in it. Rows
    // and unreadable entries are added in the order they are stored, so two records agree only if
    // their order agrees too.
    std::string facts = joined(
        record.summary.folder, "|", record.databasePath, "|",
        std::to_string(record.databaseVersion), "|", std::to_string(record.counted), "|",
        std::to_string(record.summary.examined), "|", std::to_string(record.summary.found), "|",
        std::to_string(record.summary.unreadable), "|",
        std::string(history::outcomeWords(record.summary.outcome)), "|", record.outcomeText, "\n");
    for (const auto& row : record.rows) {
        facts += joined(row.virusName, "|", row.path, "|", std::to_string(row.size), "|",
                        row.remark, "|", row.archive, "\n");
    }
    for (const auto& entry : record.unreadable) {
        facts += joined(entry.path, "|", entry.reason, "\n");
    }
    return facts;
}

// The one record of a folder, read whole.
history::ScanRecord onlyRecordIn(platform::FileSystem& files, const std::string& folder) {
    history::RecordStore store(files, folder);
    const auto listed = store.list();
    // A fatal assertion cannot be used in a function that returns a value. With no record, or one
    // that cannot be read, the caller gets an empty one, and its own checks on the program's name
    // then fail.
    EXPECT_EQ(listed.size(), 1u) << folder;
    if (listed.empty()) {
        return {};
    }
    return store.read(listed.front().id).record.value_or(history::ScanRecord{});
}

TEST(AntivirusWindowScan, TheRecordOfItsScanHoldsTheFactsTrelinScansRecordOfTheTreeHolds) {
    AppHarness harness;
    harness.scanFolder.write("sub/eicar.com", eicar());
    // A ten-byte gzip header followed by seven bytes that are no deflate data: "g" is 0x67, whose
    // low three bits announce a last block of the reserved type 3. The length of 17 is given
    // because the header holds NUL bytes, at which a plain literal would end. This file supplies
    // the one unreadable entry.
    harness.scanFolder.write("rusak.gz",
                             std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage", 17));
    harness.scanFolder.write("clean.txt", "nothing to see");
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    harness.shownWindow();
    harness.click("scanButton");
    const auto fromWindow = onlyRecordIn(*harness.files, harness.recordFolder);
    EXPECT_EQ(fromWindow.program, "trelin");
    EXPECT_TRUE(fromWindow.summary.finished());
    ASSERT_EQ(fromWindow.rows.size(), 1u);
    ASSERT_EQ(fromWindow.unreadable.size(), 1u);

    // trelin-scan over the same tree with the same database, as a real process.
    TempDir state;
    const std::string scanner = harness.files->programFolder() + "/trelin-scan";
    // XDG_STATE_HOME sends the scanner's record into a folder of its own, so each of the two
    // record folders holds exactly one. The database is the window's own file, because its path
    // and version are among the facts compared.
    const std::string command = "XDG_STATE_HOME='" + state.path() + "' '" + scanner +
                                "' --database '" + harness.programFolder / "Trelin.db" + "' '" +
                                harness.scanFolder.path() + "' >/dev/null 2>&1";
    // system() returns a wait status from which the exit code has to be taken; the scanner ends
    // with 1 for this tree, which holds a virus.
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
    const auto fromScanner = onlyRecordIn(*harness.files, state / "trelin/riwayat");
    EXPECT_EQ(fromScanner.program, "trelin-scan");
    EXPECT_EQ(factsOf(fromWindow), factsOf(fromScanner));
}

TEST(AntivirusWindowScan, AScanWithoutItsRecordSaysSoInTheStatusAfterItsOutcome) {
    AppHarness harness;
    harness.scanFolder.write("clean.txt", "nothing to see");
    // The link is to stand where the record folder would be, so the folder above it has to exist
    // first.
    harness.home.makeFolder("state/trelin");
    const std::string elsewhere = harness.home.makeFolder("elsewhere");
    ASSERT_EQ(::symlink(elsewhere.c_str(), harness.recordFolder.c_str()), 0);
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    harness.shownWindow();
    harness.click("scanButton");
    // The caption is asked for rather than the label's text, which may be shortened to the width
    // of the line.
    EXPECT_EQ(harness.window().caption(view::Control::Status),
              "Pemeriksaan selesai, tak ada virus ditemukan. (riwayat pemeriksaan tidak disimpan "
              "(folder riwayat berupa tautan): " +
                  harness.recordFolder + ")");
    // Nothing was written through the link: its target is still empty.
    EXPECT_TRUE(namesIn(elsewhere).empty());
}
TEST(AntivirusWindowScan, DigestsTheStoreCouldNotKeepAreToldInTheStatusAfterItsOutcome) {
    AppHarness harness;
    harness.scanFolder.write("clean.txt", "nothing to see");
    // A digest is kept only of a file changed more than a second before its scan began.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const std::string cache = harness.home.makeFolder("cache/trelin");
    harness.window().useDigestStore(cache);
    // Another copy of the program holds the store's lock all the while this one saves.
    const int lock = ::open((cache + "/" + digeststore::StoreLockName).c_str(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    harness.shownWindow();
    harness.click("scanButton");
    ::close(lock);
    const std::string storeFile = cache + "/" + digeststore::StoreFileName;
    EXPECT_EQ(harness.window().caption(view::Control::Status),
              "Pemeriksaan selesai, tak ada virus ditemukan. (Sidik file '" + storeFile +
                  "' tidak diperbarui: salinan lain program ini sedang menyimpannya.)");
    // The failed save must leave no store file behind, not even an empty one. The scan's outcome
    // is unaffected and only gains the remark in brackets.
    EXPECT_FALSE(pathExists(storeFile));

    // Saved by the next scan, which says nothing of it.
    harness.click("scanButton");
    // The lock went with the closed descriptor, so this scan can save, and the remark of the
    // previous one is gone from the status.
    EXPECT_EQ(harness.window().caption(view::Control::Status),
              "Pemeriksaan selesai, tak ada virus ditemukan.");
    EXPECT_TRUE(pathExists(storeFile));
}
#endif

TEST(AntivirusWindowScan, ACancelledFolderDialogChangesNothing) {
    AppHarness harness;
    harness.shownWindow();
    // An empty answer stands for the user cancelling the dialog.
    harness.dialogs.folder.reset();
    harness.click("scanButton");
    EXPECT_EQ(harness.labelText("status"), QStringLiteral("Trelin Antivirus 2011"));
    EXPECT_EQ(harness.labelText("totalCount"), QStringLiteral("0"));
    EXPECT_EQ(harness.window().caption(view::Control::ScanButton), "Scan");

    // After a scan, a cancelled dialog leaves its result as it was.
    harness.scanFolder.write("eicar.com", eicar());
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    harness.click("scanButton");
    const auto rows = rowTexts(harness);
    ASSERT_EQ(rows.size(), 1);
    harness.dialogs.folder.reset();
    harness.click("scanButton");
    // Three prompts for three clicks: cancelled, accepted, cancelled. A cancelled one still
    // counts, which shows that the dialog was really asked and the old result was not kept merely
    // because nothing happened.
    EXPECT_EQ(harness.dialogs.folderPrompts.size(), 3);
    EXPECT_EQ(rowTexts(harness), rows);
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("Pemeriksaan selesai, 1 virus ditemukan."));
    for (const char* counter : {"totalCount", "examinedCount", "foundCount"}) {
        EXPECT_EQ(harness.labelText(counter), QStringLiteral("1")) << counter;
    }
    EXPECT_EQ(qobject_cast<QProgressBar*>(harness.child("progressBar"))->value(), 100);
}

TEST(AntivirusWindowScan, ASecondPressDuringTheScanStopsIt) {
    AppHarness harness;
    // Enough files for the scan to hand control to the event loop before it is through.
    for (int i = 0; i < 300; ++i) {
        harness.scanFolder.write(joined("f", std::to_string(i)), "x");
    }
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    harness.shownWindow();
    bool disabledDuringScan = false;
    // Served by the event loop at the scan's first yield: the user presses Stop.
    QTimer::singleShot(0, &harness.window(), [&] {
        disabledDuringScan = !harness.child("deleteButton")->isEnabled() &&
                             !harness.child("menuButton")->isEnabled() &&
                             !harness.child("quarantineButton")->isEnabled();
        // The same button starts and stops: while its caption is "Stop", a click ends the scan
        // instead of opening the folder dialog. This click runs nested inside the outer one, which
        // has not returned yet.
        EXPECT_EQ(harness.window().caption(view::Control::ScanButton), "Stop");
        harness.click("scanButton");
    });

    harness.click("scanButton");

    // Set only inside the timer's callback, so it also proves that the callback ran before the
    // outer click returned.
    EXPECT_TRUE(disabledDuringScan);
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("Proses dihentikan, tak ada virus ditemukan."));
    // A stopped scan sets the bar back to 0, where a finished one leaves it at 100.
    EXPECT_EQ(qobject_cast<QProgressBar*>(harness.child("progressBar"))->value(), 0);
    EXPECT_EQ(harness.window().caption(view::Control::ScanButton), "Scan");
}

TEST(AntivirusWindowScan, KarantinaAndHapusActOnTheListedFiles) {
    AppHarness harness;
    // Both files have the same name, so they collide in the quarantine folder. The extra newline
    // in the second makes the contents differ and tells afterwards which file got which name.
    const auto first = harness.scanFolder.write("a/setup.exe", eicar());
    const auto second = harness.scanFolder.write("b/setup.exe", eicar() + "\n");
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    harness.shownWindow();

    harness.click("scanButton");
    ASSERT_EQ(rowTexts(harness).size(), 2);
    harness.click("quarantineButton");

    EXPECT_TRUE(rowTexts(harness).isEmpty());
    EXPECT_FALSE(pathExists(first));
    EXPECT_FALSE(pathExists(second));
    // The file from b was moved first and took the plain name setup.exe_vir. The one from a then
    // found it taken and got the number 1 before the suffix, so neither overwrote the other.
    EXPECT_EQ(readFileBytes(harness.home / "Karantina/setup.exe_vir"), eicar() + "\n");
    EXPECT_EQ(readFileBytes(harness.home / "Karantina/setup.exe.1_vir"), eicar());
    EXPECT_EQ(harness.labelText("status"), QStringLiteral("2 virus telah dipindahkan ke folder '") +
                                               QString::fromStdString(harness.home / "Karantina/") +
                                               QStringLiteral("' ..."));

    // The list is empty after the quarantine, so there is nothing to delete; the files already
    // moved are not touched.
    harness.click("deleteButton");
    EXPECT_EQ(harness.labelText("status"), QStringLiteral("Tak ada virus yang dihapus..."));
}

#ifndef _WIN32
// A virus inside an archive is listed under the archive and the member, and Karantina takes the
// archive.
TEST(AntivirusWindowScan, AMemberOfAnArchiveIsListedAndKarantinaTakesTheArchive) {
    AppHarness harness;
    // The loose copy lies in the home folder, outside the scanned one, so that the only finding is
    // the member inside the archive.
    const auto member = harness.home.write("isi/eicar.com", eicar());
    const auto archive = harness.scanFolder / "tugas.zip";
    const std::string command =
        "python3 -c 'import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], \"w\")\n"
        "z.write(sys.argv[2], \"soal/eicar.com\")\nz.close()' '" +
        archive + "' '" + member + "'";
    // Needs python3 with its zipfile module; without it the test stops here rather than scanning a
    // folder with no archive.
    ASSERT_EQ(std::system(command.c_str()), 0);
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    harness.shownWindow();

    harness.click("scanButton");

    // The row joins the archive's path and the member's name with "//", and 68 is the size of the
    // member, not of the archive.
    EXPECT_EQ(rowTexts(harness),
              QStringList{QStringLiteral("EICAR-Test-File|") + QString::fromStdString(archive) +
                          QStringLiteral("//soal/eicar.com|68|di dalam arsip")});
    EXPECT_EQ(harness.labelText("status"),
              QStringLiteral("Pemeriksaan selesai, 1 virus ditemukan. 1 isi arsip diperiksa."));
    // The archive is the one file examined. Its member is not added here but told separately in
    // the status, as "1 isi arsip diperiksa".
    EXPECT_EQ(harness.labelText("examinedCount"), QStringLiteral("1"));

    harness.click("quarantineButton");
    EXPECT_TRUE(rowTexts(harness).isEmpty());
    EXPECT_FALSE(pathExists(archive));
    EXPECT_TRUE(pathExists(harness.home / "Karantina/tugas.zip_vir"));
    // The folder gives way to the width of the line; the counts at its end stay.
    const QString status = harness.labelText("status");
    EXPECT_TRUE(status.startsWith(QStringLiteral("1 virus telah dipindahkan ke folder '")))
        << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("' ... 1 arsip ikut dipindahkan.")))
        << status.toStdString();
}
#endif

// The outcome of a quarantine names its folder, which under a long home folder is wider than
// the status line: the folder gives way, the counts at the end stay.
TEST(AntivirusWindowScan, AfterKarantinaInALongHomeTheStatusKeepsTheFailuresInSight) {
    AppHarness harness;
    const std::string home = "administrator.sekolah/Dokumen Bersama/Arsip Tahun Ajaran 2026";
    // Writing a file into the long folder creates the folder itself, so the quarantine folder
    // below has a place to go.
    harness.home.write(home + "/.profile", "");
    harness.quarantineFolder = harness.home / (home + "/Karantina");
    const QChar separator(platform::PathSeparator);
    auto files = std::make_unique<FaultyFileSystem>();
    const auto stuck = harness.scanFolder.write("b/setup.exe", eicar() + "\n");
    harness.scanFolder.write("a/setup.exe", eicar());
    // Of two listed files only this one refuses to move, which gives the "1 gagal" that must stay
    // visible.
    files->failMove.insert(stuck);
    harness.files = std::move(files);
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    harness.shownWindow();
    harness.click("scanButton");
    ASSERT_EQ(rowTexts(harness).size(), 2);

    harness.click("quarantineButton");

    auto* status = qobject_cast<QLabel*>(harness.child("status"));
    ASSERT_NE(status, nullptr);
    const QString whole = QStringLiteral("1 virus telah dipindahkan ke folder '") +
                          QString::fromStdString(harness.quarantineFolder) + separator +
                          QStringLiteral("' ... 1 gagal.");
    // If the whole sentence fitted the line, nothing would be shortened and the checks below would
    // prove nothing.
    ASSERT_GT(status->fontMetrics().horizontalAdvance(whole), status->contentsRect().width())
        << "the home folder is not long enough to show the fault";
    // Its first folder, "...", its last names.
    const QString homePath = QString::fromStdString(harness.home.path());
    // Finds the second separator, the end of the first folder: in "/tmp/abc" the separators are at
    // 0 and 4, so left(5) keeps "/tmp/" and the shortened text goes on with ".../".
    const auto firstFolderEnd = homePath.indexOf(separator, homePath.indexOf(separator) + 1);
    const QString head = QStringLiteral("1 virus telah dipindahkan ke folder '") +
                         homePath.left(firstFolderEnd + 1) + QStringLiteral("...") + separator;
    EXPECT_TRUE(status->text().startsWith(head)) << status->text().toStdString();
    EXPECT_TRUE(status->text().endsWith(separator + QStringLiteral("Karantina") + separator +
                                        QStringLiteral("' ... 1 gagal.")))
        << status->text().toStdString();
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()),
              status->contentsRect().width());
    // What the line leaves out must still be within reach: the tooltip has the full sentence as
    // one line of its own.
    EXPECT_TRUE(status->toolTip().split('\n').contains(whole)) << status->toolTip().toStdString();
}

// A path wider than its column keeps the file name at its end; the row's tooltip has it whole.
TEST(AntivirusWindowScan, ALongPathInTheListKeepsItsFileNameAndShowsWholeInTheTooltip) {
    AppHarness harness;
    // A folder named like markup: Windows allows no "<" in a name, but an entity it does.
#ifdef _WIN32
    const std::string markup = "tugas akhir &lt;semester&gt; &amp; genap";
#else
    const std::string markup = "tugas akhir <i>semester</i> genap";
#endif
    const auto infected = harness.scanFolder.write(
        "kelas-xii-ipa-2/" + markup + "/lampiran dan berkas pendukung/virus.com", eicar());
    harness.dialogs.folder = QString::fromStdString(harness.scanFolder.path());
    harness.shownWindow();
    harness.click("scanButton");

    auto* list = qobject_cast<QTreeWidget*>(harness.child("resultList"));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = list->topLevelItem(0);
    // The path has to be wider than its column, or the view would have nothing to shorten.
    ASSERT_GT(list->fontMetrics().horizontalAdvance(row->text(1)), list->columnWidth(1))
        << "the path fits its column, which shows nothing";
    // Shortening in the middle keeps both ends of the path, and so the file name; at the right it
    // would be the first thing lost.
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    // Read as a tooltip reads it: a name that looks like markup shows as it is.
    for (int column = 0; column < list->columnCount(); ++column) {
        // Parsing the tooltip as HTML and taking the plain text gives what the user would read.
        // Had the path been put in unescaped, "<i>" would be taken as a tag and be missing from
        // the result. Each column must carry the same full path.
        QTextDocument shown;
        shown.setHtml(row->toolTip(column));
        EXPECT_EQ(shown.toPlainText().toStdString(), infected) << "column " << column;
    }
}

// A name that looks like markup is shown as it is, never as markup.
TEST(AntivirusWindowScan, TheStatusShowsANameLikeMarkupAsItIs) {
    AppHarness harness;
    harness.shownWindow();
    const std::string text = "/home/<b>tebal</b>/<i>miring</i>.exe";
    harness.window().setCaption(view::Control::Status, text);
    auto* status = qobject_cast<QLabel*>(harness.child("status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), text);
    // The text property returns the raw string either way, so the width is what tells: a label
    // that took the tags as markup would not draw them and would ask for less room than the full
    // string needs.
    EXPECT_GE(status->sizeHint().width(),
              status->fontMetrics().horizontalAdvance(QString::fromStdString(text)))
        << "the label drew the name as markup";
}

TEST(AntivirusWindowScan, TheMenuButtonPopsUpTheMenu) {
    AppHarness harness;
    harness.shownWindow();
    auto* menu = harness.window().findChild<QMenu*>(QStringLiteral("menu"));
    ASSERT_NE(menu, nullptr);
    harness.click("menuButton");
    // The menu is open although the click has already returned, so the button must not wait for a
    // choice. It is hidden afterwards so that no open popup outlasts the test's last check.
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

} // namespace
} // namespace trelin::testing
