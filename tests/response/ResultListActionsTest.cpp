/*
 * Runs delete and quarantine over a list of detected files in a temporary tree and checks the
 * returned report, the rows left in the view and the files on disk. A test writes its files,
 * builds rows for them, calls apply and compares. Rows have to be built before a file is swapped,
 * since the tests of changed files rely on the action telling the listed file from the one now at
 * that path. View, file system, process table and actions are shared within a test, so a second
 * apply starts from the rows and the quarantine folder that the first one left.
 */
#include "response/ResultListActions.h"

#include "platform/System.h"
#include "response/ProcessTable.h"
#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/Joined.h"
#include "support/RecordingView.h"
#include "support/ScannedRow.h"
#include "support/TempDir.h"
#include "view/Captions.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using trelin::platform::Change;
using trelin::platform::OwnFolderProblem;
using trelin::response::Action;
using trelin::response::ActionFailure;
using trelin::response::QuarantineRefusal;
using trelin::testing::fileMode;
using trelin::testing::namesIn;
using trelin::testing::pathExists;
using trelin::testing::readFileBytes;
using trelin::testing::TempDir;
using trelin::view::Control;

namespace {

using trelin::testing::joined;

// A result list as a scan leaves it, and the actions over it.
class ResultListActionsTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so home has to stay above
    // quarantine, whose path is built from it, and actions has to stay below the four members
    // handed to it. The quarantine is only a path at this point: the folder is not made here,
    // which lets tests check whether an action makes it.
    ResultListActionsTest()
        : quarantine(home / "Karantina"), processes(trelin::platform::systemProcesses()),
          actions(view, files, processes, quarantine) {}

    // Rows are appended behind the ones already there, so a test that lists twice must clear the
    // rows itself or know that the first action emptied them. The found count is taken from the
    // whole view, not from the paths passed in.
    void list(const std::vector<std::string>& paths) {
        for (const auto& path : paths) {
            view.appendRow(trelin::testing::scannedRow("EICAR-Test-File", path, 68));
        }
        trelin::view::setCaptionNumber(view, Control::FoundCount, view.rows.size());
        // A number other than zero, so that a later "0" proves the action reset this caption.
        view.setCaption(Control::ExaminedCount, "25");
    }

    // Keeps the order of the rows, so a comparison with it also checks that the remaining rows
    // were not reordered.
    std::vector<std::string> listedPaths() const {
        std::vector<std::string> paths;
        for (const auto& row : view.rows) {
            paths.push_back(row.path);
        }
        return paths;
    }

    TempDir home;
    TempDir tree;
    std::string quarantine;
    trelin::testing::RecordingView view;
    // Passes for the real file system except where a test asks otherwise: a path put in failDelete
    // cannot be deleted, and ownFolderOpenings shows whether the quarantine folder was asked for
    // at all.
    trelin::testing::FaultyFileSystem files;
    trelin::response::ProcessTable processes;
    trelin::response::ResultListActions actions;
};

// The report is the caller's to word: the actions never write the status line.
TEST_F(ResultListActionsTest, NothingListedTouchesNothingAndSaysSoInItsReport) {
    for (const Action action : {Action::Delete, Action::Quarantine}) {
        // Both captions are set again on each pass, as the view is shared by the two actions. The
        // "7" has to survive: with no rows the counts and the progress are left alone, while a run
        // over rows ends with "0" here.
        view.setCaption(Control::ExaminedCount, "7");
        view.setCaption(Control::Status, "before");
        const auto report = actions.apply(action);
        EXPECT_EQ(report.action, action);
        EXPECT_EQ(report.listed, 0u);
        EXPECT_FALSE(report.refusal.has_value());
        EXPECT_EQ(view.caption(Control::Status), "before");
        EXPECT_EQ(report.handled + report.failed, 0u);
        EXPECT_EQ(view.caption(Control::ExaminedCount), "7");
        EXPECT_TRUE(view.progressValues.empty());
        EXPECT_EQ(files.ownFolderOpenings, 0);
    }
    EXPECT_FALSE(pathExists(quarantine));
}

TEST_F(ResultListActionsTest, DeleteRemovesEveryListedFileFromLastToFirst) {
    const auto plain = tree.write("a/setup.exe", "virus");
    const auto hidden = tree.write("b/.hidden", "virus");
    // Removing a name needs write permission on its folder rather than on the file, so for an
    // ordinary user the folder mode 0555 set below is the real obstacle and the file mode 0444 the
    // lesser one. The action has to get past both. Root is held up by neither.
    const auto readOnly = tree.write("c/locked.exe", "virus");
    ::chmod(readOnly.c_str(), 0444);
    ::chmod((tree / "c").c_str(), 0555);
    const auto keep = tree.write("a/clean.txt", "clean");
    list({plain, hidden, readOnly});

    const auto report = actions.apply(Action::Delete);

    EXPECT_EQ(report.action, Action::Delete);
    EXPECT_EQ(report.listed, 3u);
    EXPECT_EQ(report.handled, 3u);
    EXPECT_EQ(report.gone, 0u);
    EXPECT_EQ(report.failed, 0u);
    EXPECT_FALSE(report.stopped);
    EXPECT_FALSE(pathExists(plain));
    EXPECT_FALSE(pathExists(hidden));
    EXPECT_FALSE(pathExists(readOnly));
    EXPECT_TRUE(pathExists(keep));
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.caption(Control::FoundCount), "0");
    EXPECT_EQ(view.caption(Control::ExaminedCount), "0");
    // One value before the first row and one after each row: 1 of 3 is 33.3 and gives 33, 2 of 3
    // is 66.7 and gives 67, 3 of 3 gives 100.
    EXPECT_EQ(view.progressValues, (std::vector<int>{0, 33, 67, 100}));
    EXPECT_EQ(view.caption(Control::PercentComplete), "100 % Complete...");
    EXPECT_FALSE(pathExists(quarantine)) << "delete never makes the quarantine folder";
    EXPECT_EQ(files.ownFolderOpenings, 0);
}

TEST_F(ResultListActionsTest, ProgressRoundsHalvesToEven) {
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
        paths.push_back(tree.write(joined("f", std::to_string(i)), "x"));
    }
    list(paths);
    actions.apply(Action::Delete);
    EXPECT_EQ(view.progressValues, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88, 100}));
}

TEST_F(ResultListActionsTest, AFileThatCannotBeHandledStaysListedAndIsCountedAsFailed) {
    const auto first = tree.write("one.exe", "1");
    const auto stuck = tree.write("two.exe", "2");
    const auto last = tree.write("three.exe", "3");
    list({first, stuck, last});
    // The failing row is the middle one, so the run has to go on after a failure, and taking out
    // the rows around it must not make the walk skip a row or remove the wrong one.
    files.failDelete.insert(stuck);

    const auto report = actions.apply(Action::Delete);

    EXPECT_EQ(report.handled, 2u);
    EXPECT_EQ(report.failed, 1u);
    EXPECT_TRUE(pathExists(stuck));
    EXPECT_FALSE(pathExists(first));
    EXPECT_FALSE(pathExists(last));
    EXPECT_EQ(listedPaths(), std::vector<std::string>{stuck});
    EXPECT_EQ(view.caption(Control::FoundCount), "1");
    EXPECT_EQ(report.failures, (std::vector<ActionFailure>{{stuck, Change::Failed}}));
}

TEST_F(ResultListActionsTest, AFileAlreadyGoneLeavesTheList) {
    const auto gone = tree.write("gone.exe", "x");
    const auto there = tree.write("there.exe", "x");
    list({gone, there});
    // Removed after listing, so the row points at nothing when the action reaches it.
    fs::remove(gone);

    const auto report = actions.apply(Action::Delete);
    EXPECT_EQ(report.failed, 0u);
    EXPECT_EQ(report.gone, 1u);
    EXPECT_TRUE(view.rows.empty());
    // A file that was already gone counts as handled too: 2 handled are 1 deleted here and 1 gone.
    // The gone count is a part of handled, not an addition to it.
    EXPECT_EQ(report.handled, 2u);
    EXPECT_FALSE(pathExists(there));
}

TEST_F(ResultListActionsTest, AFileChangedSinceTheScanStaysListedAndUntouchedWithItsReason) {
    const auto saved = tree.write("report.doc", "infected");
    const auto infected = tree.write("setup.exe", "infected");
    for (const Action action : {Action::Delete, Action::Quarantine}) {
        SCOPED_TRACE(action == Action::Delete ? "hapus" : "karantina");
        // The row of the saved document outlives the first pass because its action failed, so it
        // is cleared before both files are listed afresh.
        view.rows.clear();
        list({saved, infected});
        // An editor saves a clean document over the detected one: a new file by a rename.
        const auto clean = tree.write("report.doc.tmp", "a clean document");
        // On the second pass the listed file already holds the clean text and is replaced by
        // another with the same text. Comparing size or contents would then miss the change, yet
        // it must still be reported as Changed.
        fs::rename(clean, saved);

        const auto report = actions.apply(action);

        EXPECT_EQ(report.handled, 1u);
        EXPECT_EQ(report.failed, 1u);
        EXPECT_EQ(report.failures, (std::vector<ActionFailure>{{saved, Change::Changed}}));
        EXPECT_EQ(readFileBytes(saved), "a clean document");
        EXPECT_EQ(listedPaths(), std::vector<std::string>{saved});
        // The action has just taken this file away, and the next pass needs it again.
        tree.write("setup.exe", "infected");
    }
    // Only the quarantine pass adds to the folder, and only the unchanged file arrives there. The
    // expected names are in byte order, capitals before small letters, here and in the other
    // tests.
    EXPECT_EQ(namesIn(quarantine),
              (std::vector<std::string>{"Catatan-Karantina.kunci", "Catatan-Karantina.txt",
                                        "setup.exe_vir"}));
}

TEST_F(ResultListActionsTest, AStopRequestLeavesTheRestAsTheyAre) {
    const auto a = tree.write("a.exe", "a");
    const auto b = tree.write("b.exe", "b");
    const auto c = tree.write("c.exe", "c");
    list({a, b, c});
    int asked = 0;

    // The counter is 1 at the first question and 2 at the second, so the callback lets one row
    // through and then asks to stop. Rows are taken from the end: c is deleted, b and a are not
    // tried.
    const auto report = actions.apply(Action::Delete, [&] { return ++asked > 1; });

    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.handled, 1u);
    EXPECT_FALSE(pathExists(c)) << "the last row goes first";
    EXPECT_TRUE(pathExists(a));
    EXPECT_TRUE(pathExists(b));
    EXPECT_EQ(listedPaths(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(report.failed, 0u);
    // Rows left by a stop are neither handled nor failed. The three listed rows split into 1
    // handled, 0 failed and 2 untried.
    EXPECT_EQ(report.untried, 2u);
}

TEST_F(ResultListActionsTest, QuarantineKeepsEveryFileWholeAndNeverReplacesOne) {
    const auto a = tree.write("a/setup.exe", "first setup");
    const auto b = tree.write("b/setup.exe", "second setup");
    const auto hidden = tree.write("c/.autorun", "hidden one");
    const auto readOnly = tree.write("d/locked.exe", "read only");
    ::chmod(a.c_str(), 0755);
    ::chmod(readOnly.c_str(), 0444);
    fs::create_directories(quarantine);
    // Occupies the plain name beforehand, so both listed setup.exe files need a number. It goes
    // between the file name and the suffix: setup.exe.1_vir, then setup.exe.2_vir.
    const auto earlier = home.write("Karantina/setup.exe_vir", "quarantined last week");
    list({a, b, hidden, readOnly});

    const auto report = actions.apply(Action::Quarantine);

    EXPECT_EQ(report.handled, 4u);
    EXPECT_EQ(report.failed, 0u);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(namesIn(quarantine),
              (std::vector<std::string>{".autorun_vir", "Catatan-Karantina.kunci",
                                        "Catatan-Karantina.txt", "locked.exe_vir",
                                        "setup.exe.1_vir", "setup.exe.2_vir", "setup.exe_vir"}));
    EXPECT_EQ(readFileBytes(earlier), "quarantined last week");
    // Rows are handled from the last: b's file takes the first free name.
    EXPECT_EQ(readFileBytes(quarantine + "/setup.exe.1_vir"), "second setup");
    EXPECT_EQ(readFileBytes(quarantine + "/setup.exe.2_vir"), "first setup");
    EXPECT_EQ(readFileBytes(quarantine + "/.autorun_vir"), "hidden one");
    EXPECT_EQ(readFileBytes(quarantine + "/locked.exe_vir"), "read only");
    // The files arrive with different modes, 0755 and 0444 among them, and must all end as 0600:
    // no execute bit and no access for other users. The earlier file is passed over because the
    // test wrote it itself, and the suffix check passes over the two Catatan files.
    for (const auto& name : namesIn(quarantine)) {
        if (name.ends_with("_vir") && name != "setup.exe_vir") {
            EXPECT_EQ(fileMode(quarantine + "/" + name), 0600u) << name;
        }
    }
    for (const auto& path : {a, b, hidden, readOnly}) {
        EXPECT_FALSE(pathExists(path)) << path;
    }
    EXPECT_EQ(report.action, Action::Quarantine);
    EXPECT_EQ(report.quarantineFolder, quarantine);
}

TEST_F(ResultListActionsTest, QuarantineMakesItsFolderPrivate) {
    list({tree.write("x.exe", "x")});
    actions.apply(Action::Quarantine);
    // The test does not create the folder first, so this mode is the one the action gave it.
    EXPECT_EQ(fileMode(quarantine), 0700u);
    EXPECT_EQ(namesIn(quarantine),
              (std::vector<std::string>{"Catatan-Karantina.kunci", "Catatan-Karantina.txt",
                                        "x.exe_vir"}));
}

TEST_F(ResultListActionsTest, QuarantineThatCannotBeMadeLeavesEveryFileListedAndInPlace) {
    // A regular file where the quarantine folder should be: nothing can be moved into it.
    home.write("Karantina", "not a folder");
    const auto a = tree.write("a.exe", "a");
    const auto b = tree.write("b.exe", "b");
    list({a, b});

    const auto report = actions.apply(Action::Quarantine);

    EXPECT_EQ(report.handled, 0u);
    // The folder is refused once, for the whole run, yet each listed row counts as failed. The
    // report thus holds two failed rows and a single refusal naming the folder and its problem.
    EXPECT_EQ(report.failed, 2u);
    EXPECT_EQ(readFileBytes(a), "a");
    EXPECT_EQ(readFileBytes(b), "b");
    EXPECT_EQ(listedPaths(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(view.caption(Control::FoundCount), "2");
    EXPECT_EQ(report.refusal, (QuarantineRefusal{OwnFolderProblem::NotAFolder, quarantine, {}}));
}

TEST_F(ResultListActionsTest, AQuarantineThatIsALinkOrAnotherUsersReceivesNothing) {
    // Root run with a HOME a user controls: Karantina leads to a folder only root may write.
    const auto rootOnly = tree.makeFolder("root-only");
    ::chmod(rootOnly.c_str(), 0755);
    // The target is a proper folder that the running user can write to. A check that followed the
    // link would find nothing wrong with it and the file would land there, so the link itself has
    // to be noticed.
    fs::create_directory_symlink(rootOnly, quarantine);
    const auto forged = tree.write("forged.exe", "a forged virus");
    list({forged});

    auto report = actions.apply(Action::Quarantine);

    EXPECT_EQ(report.failed, 1u);
    EXPECT_EQ(report.refusal, (QuarantineRefusal{OwnFolderProblem::Link, quarantine, {}}));
    EXPECT_EQ(namesIn(rootOnly), std::vector<std::string>{});
    EXPECT_EQ(readFileBytes(forged), "a forged virus");
    EXPECT_EQ(listedPaths(), std::vector<std::string>{forged});

    // Skipping returns from the test here, but the checks on the link above have already run.
    // Without root the test is therefore shown as skipped although its first half was carried out.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a folder of another user needs root to make";
    }
    // Removes the link and not the folder it leads to, which frees the name for a real folder
    // owned by another user.
    fs::remove(quarantine);
    fs::create_directory(quarantine);
    ASSERT_EQ(::chown(quarantine.c_str(), 65534, 65534), 0);
    // No new listing is needed: the refused first run left the row in the view.
    report = actions.apply(Action::Quarantine);
    EXPECT_EQ(report.failed, 1u);
    EXPECT_EQ(report.refusal, (QuarantineRefusal{OwnFolderProblem::OtherOwner, quarantine, {}}));
    EXPECT_EQ(namesIn(quarantine), std::vector<std::string>{});
    EXPECT_EQ(readFileBytes(forged), "a forged virus");
}

TEST_F(ResultListActionsTest, NamesThatAreNotUtf8AreHandledByTheirExactBytes) {
    // The bytes e9 and ff do not form valid UTF-8, so a conversion to text and back on the way
    // would change the name or fail. The escape ends at the dot, which is not a hexadecimal digit.
    const std::string name = "caf\xe9\xff.exe";
    const auto odd = tree.write(name, "latin-1 name");
    const auto other = tree.write("sub/" + name, "second");
    list({odd, other});
    actions.apply(Action::Quarantine);
    EXPECT_TRUE(view.rows.empty());
    // The file in sub was listed last and is handled first, so it gets the plain name and the
    // other one the number.
    EXPECT_EQ(readFileBytes(quarantine + "/" + name + "_vir"), "second");
    EXPECT_EQ(readFileBytes(quarantine + "/" + name + ".1_vir"), "latin-1 name");
}

TEST_F(ResultListActionsTest, AListedLinkIsActedOnAsTheLinkNeverItsTarget) {
    // The target is not listed. The mode 0444 set below serves as a marker: an action that makes a
    // file writable before removing it would change this mode if it followed the link.
    const auto target = tree.write("outside/important.txt", "precious");
    ::chmod(target.c_str(), 0444);
    const auto deleted = tree / "deleted.exe";
    const auto moved = tree / "moved.exe";
    fs::create_symlink(target, deleted);
    fs::create_symlink(target, moved);

    list({deleted});
    actions.apply(Action::Delete);
    EXPECT_FALSE(pathExists(deleted));

    // The delete above emptied the list, so this is its only row. A second link is needed because
    // the first was used up.
    list({moved});
    actions.apply(Action::Quarantine);
    EXPECT_FALSE(pathExists(moved));
    // The link is moved as a link. Had it been followed, a regular file with the target's contents
    // would lie here.
    EXPECT_TRUE(fs::is_symlink(quarantine + "/moved.exe_vir"));

    EXPECT_EQ(readFileBytes(target), "precious");
    EXPECT_EQ(fileMode(target), 0444u) << "resetting attributes must not go through a link";
}

TEST_F(ResultListActionsTest, ARunningDetectedProgramIsStoppedBeforeItsFileIsDeleted) {
    const auto program = tree / "evil.exe";
    // A copy of its own, so that the programs run from a file in the tree and stopping them
    // concerns no other sleep on the machine.
    fs::copy_file("/bin/sleep", program);
    ::chmod(program.c_str(), 0755);
    trelin::testing::ChildProcess first(program, "60");
    trelin::testing::ChildProcess second(program, "60");
    // Without this wait the action could look at the processes before the child runs the program,
    // and find nothing to stop.
    ASSERT_TRUE(first.waitUntilRunning(program));
    ASSERT_TRUE(second.waitUntilRunning(program));
    list({program});

    actions.apply(Action::Delete);

    // Linux lets a running program's file be deleted, so the missing file alone would not show
    // that the programs were stopped. The signal does, for both instances, although only one row
    // was listed.
    EXPECT_EQ(first.waitForSignal(), SIGKILL);
    EXPECT_EQ(second.waitForSignal(), SIGKILL);
    EXPECT_FALSE(pathExists(program));
}

// The tree lies on another file system than the quarantine, as a USB stick does.
class ResultListActionsAcrossFileSystemsTest : public ResultListActionsTest {
protected:
    // Compares the device numbers of the two paths. A path that cannot be examined gives false,
    // the same answer as for different file systems, so the caller first makes sure that the
    // folder exists.
    static bool sameFileSystem(const std::string& a, const std::string& b) {
        struct stat first {};
        struct stat second {};
        return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
               first.st_dev == second.st_dev;
    }
};

TEST_F(ResultListActionsAcrossFileSystemsTest, QuarantineCopiesWholeThenRemovesTheSource) {
    if (!fs::is_directory("/dev/shm") || sameFileSystem("/dev/shm", home.path())) {
        GTEST_SKIP() << "/dev/shm is not a separate file system here";
    }
    // A rename cannot cross file systems, so files from here can only reach the quarantine by
    // being copied and then removed.
    TempDir stick("/dev/shm");
    // 3145745 bytes: large enough to need many reads, and 17 bytes over a round size, so the last
    // block of a copy is a short one.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        // Varied bytes, so that a copy of the right length but filled with zeros does not match.
        // For i = 0, 1 and 2 the values are 0, 221 and 187.
        big[i] = static_cast<char>((i * 7919u) >> 3);
    }
    const auto large = stick.write("DCIM/setup.exe", big);
    const auto same = stick.write("setup.exe", "small one");
    const auto readOnly = stick.write("locked.scr", "read only");
    ::chmod(readOnly.c_str(), 0444);
    // The large file stands first and is handled last. By then setup.exe_vir is taken by the small
    // one, so the large one becomes setup.exe.1_vir.
    list({large, same, readOnly});

    const auto report = actions.apply(Action::Quarantine);

    EXPECT_EQ(report.handled, 3u);
    EXPECT_EQ(namesIn(quarantine),
              (std::vector<std::string>{"Catatan-Karantina.kunci", "Catatan-Karantina.txt",
                                        "locked.scr_vir", "setup.exe.1_vir", "setup.exe_vir"}));
    EXPECT_EQ(readFileBytes(quarantine + "/setup.exe_vir"), "small one");
    EXPECT_EQ(readFileBytes(quarantine + "/setup.exe.1_vir"), big);
    EXPECT_EQ(readFileBytes(quarantine + "/locked.scr_vir"), "read only");
    EXPECT_EQ(fileMode(quarantine + "/setup.exe.1_vir"), 0600u);
    EXPECT_FALSE(pathExists(large));
    EXPECT_FALSE(pathExists(same));
    EXPECT_FALSE(pathExists(readOnly));
}

TEST_F(ResultListActionsAcrossFileSystemsTest, AFullQuarantineLosesNothingAndLeavesNoPartialCopy) {
    fs::create_directories(quarantine);
    // Gives the quarantine 65536 bytes on a file system of its own. The mode option matters: a
    // tmpfs is otherwise open to all users, while the action makes its own folder 0700.
    if (::mount("tmpfs", quarantine.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root with CAP_SYS_ADMIN)";
    }
    // Unmounts when the test ends, before the fixture and its home folder are destroyed. Detaching
    // works even if something still holds the mount open. It is declared after the skip, as there
    // is nothing to unmount when mounting failed.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{quarantine};

    const std::string big(512 * 1024, 'v');
    const auto large = tree.write("big.exe", big);
    const auto small = tree.write("small.exe", "fits");
    // The small file is handled first, while there is room. The large one needs 524288 bytes and
    // cannot fit, so whatever was written of it has to be taken away again.
    list({large, small});

    const auto report = actions.apply(Action::Quarantine);

    EXPECT_EQ(report.handled, 1u);
    EXPECT_EQ(report.failed, 1u);
    EXPECT_EQ(readFileBytes(large), big) << "the source stays whole";
    EXPECT_EQ(namesIn(quarantine),
              (std::vector<std::string>{"Catatan-Karantina.kunci", "Catatan-Karantina.txt",
                                        "small.exe_vir"}))
        << "no partial copy may remain";
    EXPECT_EQ(listedPaths(), std::vector<std::string>{large});
    EXPECT_EQ(report.failures, (std::vector<ActionFailure>{{large, Change::Failed}}));
}

// Rows found inside an archive act on the archive file of the tree: once, whatever number of
// its members are listed, with the stamp of the archive the scan read; the quarantine's record
// names the archive.
TEST_F(ResultListActionsTest, MembersOfAnArchiveActOnTheArchiveOnce) {
    for (const Action action : {Action::Delete, Action::Quarantine}) {
        SCOPED_TRACE(action == Action::Delete ? "Hapus" : "Karantina");
        const auto archive = tree.write("tugas.zip", "PK archive holding two viruses");
        const auto plain = tree.write("virus.exe", "X5O!P%@AP");
        // The row is made from the archive's own path, since a member's path does not exist on
        // disk. Only afterwards is the path changed to the archive, two slashes and the member
        // name, with the archive kept in its own field.
        auto member = [&](const std::string& name) {
            // The stamp of the archive the scan read.
            auto row =
                trelin::testing::scannedRow("EICAR-Test-File", archive, 68, "di dalam arsip");
            row.path = archive + "//" + name;
            row.archive = archive;
            return row;
        };
        view.rows.clear();
        view.appendRow(member("soal/setup.exe"));
        view.appendRow(trelin::testing::scannedRow("EICAR-Test-File", plain, 9));
        // The two members are kept apart by another file. The archive is dealt with at this last
        // row, so when the first row is reached it has to be recognised as done, not taken for
        // missing or failed.
        view.appendRow(member("jawaban.scr"));

        const auto report = actions.apply(action);

        EXPECT_TRUE(view.rows.empty());
        // Handled counts rows, archives counts files: three rows, two of them for one archive.
        EXPECT_EQ(report.handled, 3u);
        EXPECT_EQ(report.failed, 0u);
        EXPECT_EQ(report.archives, 1u);
        EXPECT_FALSE(pathExists(archive));
        EXPECT_FALSE(pathExists(plain));
        if (action == Action::Quarantine) {
            const auto records = readFileBytes(quarantine + "/Catatan-Karantina.txt");
            EXPECT_NE(records.find(archive), std::string::npos);
            EXPECT_EQ(records.find("//"), std::string::npos) << "a member path in the records";
            EXPECT_TRUE(pathExists(quarantine + "/tugas.zip_vir"));
        }
    }
}

TEST_F(ResultListActionsTest, AnArchiveChangedSinceTheScanKeepsAllItsRows) {
    const auto archive = tree.write("tugas.zip", "PK archive as scanned");
    auto row = trelin::testing::scannedRow("EICAR-Test-File", archive, 68);
    row.path = archive + "//a.exe";
    row.archive = archive;
    // Both rows are made from one scanned row and so carry the same stamp, taken before the
    // archive is replaced below.
    view.appendRow(row);
    row.path = archive + "//b.exe";
    view.appendRow(row);
    tree.write("tugas.zip", "PK another archive, put in its place");

    const auto report = actions.apply(Action::Delete);

    EXPECT_EQ(view.rows.size(), 2u);
    // Failed counts both rows, while the list of failures names the archive just once, by its own
    // path and not by a member's.
    EXPECT_EQ(report.failed, 2u);
    EXPECT_EQ(report.archives, 0u);
    EXPECT_EQ(report.failures, (std::vector<ActionFailure>{{archive, Change::Changed}}));
    EXPECT_EQ(readFileBytes(archive), "PK another archive, put in its place");
}

} // namespace
