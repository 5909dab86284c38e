// Delete and the moves into a folder of our own, on the real file system: each touches only the
// file that was examined, never through a link, and never changes another name's permissions.

#include "platform/linux/LinuxFileSystem.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using trelin::platform::Change;
using trelin::platform::FileStamp;
using trelin::platform::OwnFolderProblem;
using trelin::testing::fileMode;
using trelin::testing::namesIn;
using trelin::testing::pathExists;
using trelin::testing::readFileBytes;
using trelin::testing::TempDir;

namespace {

// Each test gets its own temporary folder, with the quarantine inside it, and works through the
// real LinuxFileSystem.
class FileChangesTest : public ::testing::Test {
protected:
    // The stamp a scan would keep for the file the path names now.
    FileStamp examined(const std::string& path) {
        // A missing path fails the test but still gives an empty stamp, so the caller carries on
        // to its own checks.
        const auto info = files.pathInfo(path);
        EXPECT_TRUE(info.has_value()) << path;
        return info ? info->stamp : FileStamp{};
    }

    // Opens the folder anew on each call, making it when it is missing, and hands the open folder
    // over to the caller.
    std::unique_ptr<trelin::platform::OwnFolder> quarantine() {
        auto opened = files.openOwnFolder(dir / "Karantina", 0700);
        EXPECT_EQ(opened.problem, OwnFolderProblem::None);
        return std::move(opened.folder);
    }

    TempDir dir;
    trelin::platform::LinuxFileSystem files;
};

// What happens to a detected file between the scan and the action.
struct AfterTheScan {
    const char* name;
    std::function<void(const std::string& path, const TempDir& dir)> change;
    // One outcome for both actions: deleting and moving must judge the changed file alike.
    Change expected;
};

const std::vector<AfterTheScan>& afterTheScan() {
    static const std::vector<AfterTheScan> cases = {
        {"saved over by a rename (an editor's atomic save)",
         [](const std::string& path, const TempDir& dir) {
             const auto clean = dir.write("clean.tmp", "a clean document");
             fs::rename(clean, path);
         },
         Change::Changed},
        {"rewritten in place",
         [](const std::string& path, const TempDir&) {
             // Truncating keeps the inode, so only the content and times change. The text grows
             // from 8 to 21 bytes, which shows even where the clock is too coarse to give another
             // time.
             std::ofstream(path, std::ios::binary | std::ios::trunc) << "clean now, and longer";
         },
         Change::Changed},
        {"replaced by a link",
         [](const std::string& path, const TempDir& dir) {
             fs::remove(path);
             // The link is an entry of its own, so its stamp differs from the examined file's
             // wherever it points.
             fs::create_symlink(dir.write("elsewhere/target", "target"), path);
         },
         Change::Changed},
        {"replaced by a FIFO",
         [](const std::string& path, const TempDir&) {
             fs::remove(path);
             // Nobody writes to this FIFO, so an action that opened it in the ordinary blocking
             // way would never return.
             ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
         },
         Change::Changed},
        {"replaced by a folder",
         [](const std::string& path, const TempDir&) {
             fs::remove(path);
             fs::create_directory(path);
         },
         Change::Changed},
        {"gone", [](const std::string& path, const TempDir&) { fs::remove(path); },
         Change::Missing},
    };
    return cases;
}

// Six changes, each tried with deleting and moving, in a private and in a shared folder: 24 runs.
// In every one the action must leave what it finds and clean up after itself.
TEST_F(FileChangesTest, DeleteAndMoveTouchNothingButTheFileThatWasExamined) {
    for (const auto& c : afterTheScan()) {
        // The first value picks moving over deleting, the second a folder open to everybody over a
        // private one.
        for (const auto& [move, shared] :
             {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
            SCOPED_TRACE(std::string(c.name) + (move ? ", moved" : ", deleted") +
                         (shared ? ", in a folder others may write" : ""));
            // A new tree for each run, since the changes leave files behind. The quarantine
            // belongs to the fixture and is shared by all runs, so it has to be empty again after
            // each.
            TempDir tree;
            ::chmod(tree.path().c_str(), shared ? 01777 : 0700);
            const auto path = tree.write("report.doc", "infected");
            // Taken before the change, as a scan would have done; taken afterwards it would match
            // and the file would rightly go.
            const auto seen = examined(path);
            c.change(path, tree);
            struct stat before {};
            // False only in the "gone" case. The result is kept so that the same can be asked
            // after the action.
            const bool there = ::lstat(path.c_str(), &before) == 0;

            const auto outcome = move ? quarantine()->moveHere(path, seen, "report.doc_vir", 0600)
                                      : files.deleteFile(path, seen);

            EXPECT_EQ(outcome, c.expected);
            struct stat after {};
            // Also fails when the action makes something appear under a name that was gone.
            ASSERT_EQ(::lstat(path.c_str(), &after) == 0, there);
            if (there) {
                // The inode and mode are compared with those from just before the action: neither
                // a replacement nor a passing chmod may remain.
                EXPECT_EQ(after.st_ino, before.st_ino) << "what is there now stays";
                EXPECT_EQ(after.st_mode, before.st_mode);
            }
            if (move) {
                EXPECT_EQ(namesIn(dir / "Karantina"), std::vector<std::string>{});
            }
            // Working files and folders with this prefix may exist only while an action runs, and
            // none may outlast it, a refused action included.
            for (const auto& name : namesIn(tree.path())) {
                EXPECT_FALSE(name.starts_with(".trelin")) << "left behind: " << name;
            }
        }
    }
}

TEST_F(FileChangesTest, DeleteRemovesTheExaminedFileAndNeverTouchesPermissions) {
    // A read-only file with a second name outside the tree: unlink needs no permission on the
    // file, and the other name must keep its mode.
    const auto outside = dir.write("outside/keep.exe", "virus");
    ::chmod(outside.c_str(), 0444);
    const auto inside = dir / "tree/virus.exe";
    fs::create_directories(dir / "tree");
    // Both names lead to one inode, so a chmod through the inside path would show as another mode
    // on the outside one.
    ASSERT_EQ(::link(outside.c_str(), inside.c_str()), 0);

    EXPECT_EQ(files.deleteFile(inside, examined(inside)), Change::Done);
    EXPECT_FALSE(pathExists(inside));
    EXPECT_EQ(fileMode(outside), 0444u);
    EXPECT_EQ(readFileBytes(outside), "virus");
}

TEST_F(FileChangesTest, DeleteInAFolderOthersMayWriteGoesThroughAPrivateFolderAndLeavesNone) {
    const auto shared = dir.makeFolder("shared");
    ::chmod(shared.c_str(), 01777); // like /tmp
    const auto virus = dir.write("shared/virus.exe", "virus");
    const auto changed = dir.write("shared/changed.exe", "virus");
    // The stamp is taken before the text is appended, so it no longer fits the file when the
    // delete comes.
    const auto seenChanged = examined(changed);
    std::ofstream(changed, std::ios::app) << " and more";

    EXPECT_EQ(files.deleteFile(virus, examined(virus)), Change::Done);
    EXPECT_EQ(files.deleteFile(changed, seenChanged), Change::Changed);
    // The refused file must be under its old name again, with every byte, wherever the delete
    // looked at it.
    EXPECT_EQ(readFileBytes(changed), "virus and more");
    // One name left means that the virus went and that no private folder stayed behind.
    EXPECT_EQ(namesIn(shared), std::vector<std::string>{"changed.exe"});
}

TEST_F(FileChangesTest, DeleteRemovesALinkNotItsTarget) {
    const auto target = dir.write("target", "keep me");
    fs::create_symlink(target, dir / "link");
    // The stamp is the link's own, since pathInfo does not follow links; the target's stamp would
    // not match the entry to be deleted.
    EXPECT_EQ(files.deleteFile(dir / "link", examined(dir / "link")), Change::Done);
    // Asks about the link itself. A check that follows links would still be looking at the target.
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(readFileBytes(target), "keep me");
}

TEST_F(FileChangesTest, AFolderSwappedForALinkAfterTheScanSendsNoChangeElsewhere) {
    // The scan examined scan/sub/virus.exe; then scan/sub became a link to a folder holding a
    // file of the same name, which no change may touch.
    const auto examinedFile = dir.write("scan/sub/virus.exe", "virus");
    const auto seen = examined(examinedFile);
    const auto victim = dir.write("precious/virus.exe", "precious");
    ::chmod(victim.c_str(), 0400);
    fs::rename(dir / "scan/sub", dir / "moved");
    fs::create_directory_symlink(dir / "precious", dir / "scan/sub");

    // Failed and not Changed: the link on the way is refused before any stamp counts. The third
    // call shows it, because its stamp fits the file behind the link and is refused all the same.
    EXPECT_EQ(files.deleteFile(examinedFile, seen), Change::Failed);
    EXPECT_EQ(quarantine()->moveHere(examinedFile, seen, "virus.exe_vir", 0600), Change::Failed);
    EXPECT_EQ(files.deleteFile(examinedFile, examined(victim)), Change::Failed)
        << "not even with the stamp of the file behind the link";

    EXPECT_EQ(readFileBytes(victim), "precious");
    EXPECT_EQ(fileMode(victim), 0400u);
    EXPECT_EQ(namesIn(dir / "Karantina"), std::vector<std::string>{});

    // Without the link the same path works as before.
    fs::remove(dir / "scan/sub");
    // Renaming the folder above changes nothing in the file's own status, so the stamp from the
    // beginning still fits, and the refused attempts cannot have altered the file either.
    fs::rename(dir / "moved", dir / "scan/sub");
    EXPECT_EQ(files.deleteFile(examinedFile, seen), Change::Done);
}

TEST_F(FileChangesTest, MoveNeverReplacesAndKeepsTheBytesUnderTheGivenMode) {
    // The length is given because the text begins with a zero byte, at which a plain C string
    // would end. Three special bytes and " binary" make 10.
    const std::string content("\0\x01\xff binary", 10);
    const auto source = dir.write("tree/tool.exe", content);
    ::chmod(source.c_str(), 0755);
    // Written before the quarantine is opened, so the name is already taken when the first move
    // arrives.
    const auto taken = dir.write("Karantina/taken_vir", "already here");
    auto folder = quarantine();

    EXPECT_EQ(folder->moveHere(source, examined(source), "taken_vir", 0600), Change::Exists);
    EXPECT_EQ(readFileBytes(taken), "already here");
    // The refused move left the source where it was, so the same file can go under a free name.
    EXPECT_EQ(folder->moveHere(source, examined(source), "tool.exe_vir", 0600), Change::Done);
    EXPECT_EQ(readFileBytes(dir / "Karantina/tool.exe_vir"), content);
    // The source had 0755; the mode passed to moveHere replaces it.
    EXPECT_EQ(fileMode(dir / "Karantina/tool.exe_vir"), 0600u);
    EXPECT_FALSE(pathExists(source));
    // The stamp fits nothing, but a missing source is answered with Missing before stamps matter.
    EXPECT_EQ(folder->moveHere(dir / "tree/none", FileStamp{}, "none_vir", 0600), Change::Missing);
}

// A rename would carry the shared inode into the quarantine, and setting 0600 there would change
// the outside name too. The file is therefore copied, and only the scanned name is removed.
TEST_F(FileChangesTest, AFileWithOtherNamesIsCopiedAndOnlyTheScannedNameRemoved) {
    const auto outside = dir.write("outside/tool", "virus");
    ::chmod(outside.c_str(), 0755);
    fs::create_directories(dir / "tree");
    const auto inside = dir / "tree/tool.exe";
    ASSERT_EQ(::link(outside.c_str(), inside.c_str()), 0);

    EXPECT_EQ(quarantine()->moveHere(inside, examined(inside), "tool.exe_vir", 0600), Change::Done);
    EXPECT_FALSE(pathExists(inside));
    EXPECT_EQ(fileMode(outside), 0755u) << "the other name keeps its permissions";
    EXPECT_EQ(readFileBytes(outside), "virus");
    struct stat copy {};
    ASSERT_EQ(::lstat((dir / "Karantina/tool.exe_vir").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 07777, 0600u);
    // A single link shows that the copy has an inode of its own; the moved original would count 2.
    EXPECT_EQ(copy.st_nlink, 1u);
    EXPECT_EQ(readFileBytes(dir / "Karantina/tool.exe_vir"), "virus");
    EXPECT_EQ(namesIn(dir / "Karantina"), std::vector<std::string>{"tool.exe_vir"});
}

TEST_F(FileChangesTest, OwnFolderIsARealPrivateFolderOfOurs) {
    // With no mask the new folder gets exactly the mode it is created with, so 0700 here is the
    // work of openOwnFolder and not of the process's umask.
    const auto mask = ::umask(0);
    auto made = files.openOwnFolder(dir / "new", 0700);
    ::umask(mask);
    EXPECT_EQ(made.problem, OwnFolderProblem::None);
    EXPECT_EQ(fileMode(dir / "new"), 0700u);

    // An existing folder of the user's own that others may read, enter or change.
    for (const unsigned mode : {0777U, 0755U, 0750U, 0701U}) {
        // The number appears in decimal, so 0777 makes "open-511".
        const auto open = dir.makeFolder("open-" + std::to_string(mode));
        ::chmod(open.c_str(), mode);
        EXPECT_EQ(files.openOwnFolder(open, 0700).problem, OwnFolderProblem::None) << mode;
        EXPECT_EQ(fileMode(open), 0700u) << "narrowed to the user alone: " << mode;
    }

    const auto target = dir.makeFolder("root-only");
    ::chmod(target.c_str(), 0755);
    fs::create_directory_symlink(target, dir / "link");
    const auto link = files.openOwnFolder(dir / "link", 0700);
    EXPECT_EQ(link.problem, OwnFolderProblem::Link);
    EXPECT_EQ(link.folder, nullptr);
    // The wide mode of the target would have been narrowed to 0700 if the link had been followed.
    EXPECT_EQ(fileMode(target), 0755u);

    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_EQ(files.openOwnFolder(dir / "dangling", 0700).problem, OwnFolderProblem::Link);
    EXPECT_FALSE(pathExists(dir / "nowhere")) << "nothing is made at a link's target";

    dir.write("file", "x");
    EXPECT_EQ(files.openOwnFolder(dir / "file", 0700).problem, OwnFolderProblem::NotAFolder);
    // Only the last folder of a path is made, never the ones above it.
    EXPECT_EQ(files.openOwnFolder(dir / "no/such/parent", 0700).problem,
              OwnFolderProblem::Unusable);

    // The checks above have already run at this point; only the part that needs chown is skipped.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a folder of another user needs root to make";
    }
    const auto theirs = dir.makeFolder("theirs");
    ::chmod(theirs.c_str(), 0775);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    // Root could narrow this folder without trouble, so only the comparison of owners keeps its
    // mode as it is.
    EXPECT_EQ(files.openOwnFolder(theirs, 0700).problem, OwnFolderProblem::OtherOwner);
    EXPECT_EQ(fileMode(theirs), 0775u) << "another user's folder is not changed";
}

TEST_F(FileChangesTest, OpeningTheOwnFolderRemovesTemporariesOfEndedMovesOnly) {
    // Gives a process id that was real and has ended. The wait below matters: until it is
    // collected, an ended child still counts as an existing process.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    // The name carries the id of the process that made it, then a number: process 1234 would leave
    // ".trelin-move-1234-0.tmp".
    const auto stale =
        dir.write("Karantina/.trelin-move-" + std::to_string(ended) + "-0.tmp", "a half copy");
    // This process is still running, so its temporary file counts as being in use.
    const auto live = dir.write("Karantina/.trelin-move-" + std::to_string(::getpid()) + "-3.tmp",
                                "a copy in progress");
    // The same beginning and ending, but "notes" where a process id would be, so it must not be
    // taken for a temporary file.
    const auto alike = dir.write("Karantina/.trelin-move-notes.tmp", "the user's own");

    // The cleaning is part of opening the folder; no other call is needed.
    ASSERT_EQ(files.openOwnFolder(dir / "Karantina", 0700).problem, OwnFolderProblem::None);
    EXPECT_FALSE(pathExists(stale));
    EXPECT_TRUE(pathExists(live));
    EXPECT_TRUE(pathExists(alike));
}

} // namespace
