// What the quarantine does with what it holds, on the real file system: moving a file back out
// (on the same and on another file system), giving a file new content that survives a crash,
// removing, reading, and making the folders a file goes back into. Also that a move into it
// always leaves the file unrunnable, even one of another user.

#include "platform/CopyMove.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxTemporaryFile.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using trelin::platform::Change;
using trelin::platform::EntryKind;
using trelin::platform::FileStamp;
using trelin::platform::FolderLock;
using trelin::platform::OwnFolder;
using trelin::platform::OwnFolderProblem;
using trelin::platform::RestoredFacts;
using trelin::testing::fileMode;
using trelin::testing::namesIn;
using trelin::testing::pathExists;
using trelin::testing::readFileBytes;
using trelin::testing::TempDir;

namespace {

// Runs the quarantine's operations against real files in temporary trees. The fixture owns one
// tree with the quarantine folder inside it; a test plants entries with plain file calls, performs
// an operation through the opened folder, then compares names, bytes and modes on disk. A stamp
// taken before an operation ties it to one version of a file, so tests that alter an entry stamp
// it first. Crashes, file size limits, rival lock holders and another user are played in forked
// children, whose exit codes carry the outcome back. Some checks run only as root.
constexpr std::uint32_t Nobody = 65534;

// Uses lstat, so a link is described itself and not its target. When the call fails, the test is
// marked failed but goes on with a zeroed status.
struct stat statusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// The cast comes before the multiplication so that the product is computed in 64 bits:
// 1'500'000'000 s and 123'456'789 ns give 1'500'000'000'123'456'789, well inside the range.
std::int64_t modifiedNs(const struct stat& status) {
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
           status.st_mtim.tv_nsec;
}

// Runs `body` in a child process and gives its exit code; -1 when it did not exit.
int inChild(const std::function<int()>& body) {
    // The child works on a copy of the test's memory, so nothing `body` changes in variables
    // reaches the parent; only the exit code and the file system do.
    const pid_t child = ::fork();
    // `_exit` ends the child right here, without exit handlers and without flushing output buffers
    // copied from the parent. Returning instead would let the child run the rest of the tests a
    // second time.
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    // The wait is skipped when the fork failed, because waitpid takes -1 to mean any child. A
    // child killed by a signal also gives -1, which no real exit code (0 to 255) can be mistaken
    // for.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The names in a folder that a change of ours left behind.
std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> left;
    // Goes by the name's prefix alone, so a test may keep links, folders and files of its own in
    // the quarantine and still expect an empty result here.
    for (const auto& name : namesIn(folder)) {
        if (name.starts_with(".trelin")) {
            left.push_back(name);
        }
    }
    return left;
}

// GoogleTest builds a new fixture for each test, so every test begins with its own tree and no
// entries from another one.
class OwnFolderTest : public ::testing::Test {
protected:
    // Must be called while the file is still in the state the operation should accept. A file
    // without info marks the test failed and gives a default stamp, so the test runs on.
    FileStamp stampOf(const std::string& path) {
        const auto info = files.pathInfo(path);
        EXPECT_TRUE(info.has_value()) << path;
        return info ? info->stamp : FileStamp{};
    }

    // Opens the folder anew on each call and gives the caller ownership. In `open()->moveOut(...)`
    // the folder lives until the end of that full expression.
    std::unique_ptr<OwnFolder> open() {
        auto opened = files.openOwnFolder(quarantine, 0700);
        EXPECT_EQ(opened.problem, OwnFolderProblem::None);
        return std::move(opened.folder);
    }

    // An entry of the quarantine as a move into it leaves one: ours, mode 0600.
    std::string entry(const std::string& name, const std::string& content) {
        const auto path = quarantine + "/" + name;
        // The unnamed stream is closed at the end of this statement, so the content is written
        // before the mode is set and before anyone stamps the file. An entry that exists already
        // is emptied and rewritten. The chmod is needed because the umask decides the mode of a
        // new file.
        std::ofstream(path, std::ios::binary) << content;
        ::chmod(path.c_str(), 0600);
        return path;
    }

    TempDir dir;
    // Built from `dir`, and members are initialised in the order they are declared, so `dir` has
    // to stay above it.
    std::string quarantine = dir.makeFolder("Karantina");
    trelin::platform::LinuxFileSystem files;
};

// ---------------------------------------------------------------------------------------------
// Moving out

std::string binaryContent(std::size_t length) {
    std::string content(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        // The cast keeps the low byte: 7, 138, 13 and so on. As 131 is odd, any 256 neighbouring
        // positions hold all 256 byte values, zero included, so content cut at a zero byte or
        // altered as text would not compare equal.
        content[i] = static_cast<char>(i * 131 + 7);
    }
    return content;
}

TEST_F(OwnFolderTest, MoveOutPutsTheSameBytesBackWithTheGivenFacts) {
    TempDir shm("/dev/shm");
    // A rename cannot cross devices, so only a different device number makes the second tree force
    // a copy. Where both trees share a device, the copy cases are skipped instead of passing
    // without testing anything.
    const bool otherFileSystem = statusOf(shm.path()).st_dev != statusOf(dir.path()).st_dev;
    struct Case {
        const char* label;
        std::string name;
        bool acrossFileSystems;
    };
    const std::vector<Case> cases = {
        {"same file system", "setup.exe", false},
        {"another file system (a copy)", "setup.exe", true},
        {"a name that is not UTF-8", "caf\xe9-\xff\xfe.exe", false},
        {"a name that is not UTF-8, copied", "caf\xe9-\xff\xfe.exe", true},
        {"a dot-file", ".bashrc", false},
        {"a name of 255 bytes", std::string(251, 'n') + ".exe", false},
        {"a name of 255 bytes, copied", std::string(251, 'n') + ".exe", true},
    };
    // Only root may give a file to another user, so the owner and group are asked for and checked
    // only then.
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.acrossFileSystems && !otherFileSystem) {
            std::cout << "skipped (/dev/shm is not another file system): " << c.label << "\n";
            continue;
        }
        const std::string content = binaryContent(300'000);
        const auto inside = entry(c.name, content);
        // The label names the folder, which gives each case an empty one of its own; the check
        // below can therefore expect exactly one name in it.
        const std::string folder =
            c.acrossFileSystems ? shm.makeFolder(c.label) : dir.makeFolder(c.label);
        const std::string destination = folder + "/" + c.name;
        RestoredFacts facts;
        // Linux clears the set-user-ID bit of an executable when its owner changes, so this mode
        // survives only if it is applied after the owner.
        facts.mode = 04751;
        // The digits go down to single nanoseconds, so a time rounded to seconds or microseconds
        // would not match.
        facts.modifiedNs = 1'500'000'000'123'456'789;
        if (root) {
            facts.owner = Nobody;
            facts.group = Nobody;
        }

        EXPECT_EQ(open()->moveOut(c.name, stampOf(inside), destination, facts), Change::Done);

        EXPECT_FALSE(pathExists(inside));
        // The checks that follow read the destination, so the test stops here if there is none.
        ASSERT_TRUE(pathExists(destination));
        EXPECT_EQ(readFileBytes(destination), content);
        const auto status = statusOf(destination);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 04751u) << "set-user-ID kept after the owner changed";
        EXPECT_EQ(modifiedNs(status), facts.modifiedNs);
        if (root) {
            EXPECT_EQ(status.st_uid, Nobody);
            EXPECT_EQ(status.st_gid, Nobody);
        }
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{c.name}) << "no temporary stays";
        EXPECT_EQ(namesIn(quarantine), std::vector<std::string>{});
    }
}

// Each case plants and stamps an entry, lets `arrange` put an obstacle in the way, and only then
// records both sides. The comparison after moveOut is thus with the state the obstacle left, not
// with the one before it.
TEST_F(OwnFolderTest, MoveOutThatCannotBeDoneLeavesBothSidesAsTheyWere) {
    TempDir shm("/dev/shm");
    const bool otherFileSystem = statusOf(shm.path()).st_dev != statusOf(dir.path()).st_dev;
    struct Case {
        const char* label;
        // Arranges the trees; gives the destination path and the stamp to pass.
        std::function<std::string(const std::string& inside, FileStamp& stamp)> arrange;
        Change expected;
        // Cases that leave this out get false and run everywhere.
        bool needsOtherFileSystem = false;
    };
    const std::vector<Case> cases = {
        {"the destination is taken",
         [&](const std::string&, FileStamp&) { return dir.write("taken/tool.exe", "theirs"); },
         Change::Exists},
        {"the destination is taken, on another file system",
         [&](const std::string&, FileStamp&) { return shm.write("taken/tool.exe", "theirs"); },
         Change::Exists, true},
        {"a link among the destination's folders",
         [&](const std::string&, FileStamp&) {
             // Here the link is the direct parent of the destination. Following it would put the
             // file into `elsewhere`, which is checked to be empty after each case.
             const auto target = dir.makeFolder("elsewhere");
             dir.makeFolder("home");
             fs::create_directory_symlink(target, dir / "home/docs");
             return dir / "home/docs/tool.exe";
         },
         Change::Failed},
        {"a link higher up among the destination's folders",
         [&](const std::string&, FileStamp&) {
             // Here the direct parent, `docs`, is a real folder and only the one above it is a
             // link. Refusing a link at the last folder alone would not catch this; each step of
             // the path has to be looked at.
             dir.makeFolder("real/docs");
             fs::create_directory_symlink(dir / "real", dir / "linked");
             return dir / "linked/docs/tool.exe";
         },
         Change::Failed},
        {"the destination's folder is missing",
         [&](const std::string&, FileStamp&) { return dir / "missing/tool.exe"; }, Change::Failed},
        {"the entry changed since it was stamped",
         [&](const std::string& inside, FileStamp&) {
             // Appending keeps the same file under the same name but changes its length after the
             // stamp was taken.
             std::ofstream(inside, std::ios::app) << " and more";
             return dir.makeFolder("out") + "/tool.exe";
         },
         Change::Changed},
        {"the entry is another file now",
         [&](const std::string& inside, FileStamp&) {
             // The new file has the same name, content, length and mode as the old one, so only
             // the stamp can tell that it is not the file that was seen.
             fs::remove(inside);
             entry("tool.exe", "virus");
             return dir.makeFolder("out") + "/tool.exe";
         },
         Change::Changed},
        {"the entry is a link now",
         [&](const std::string& inside, FileStamp&) {
             // The link's target holds the same bytes as the entry did, so a check that followed
             // the link and compared content would be fooled.
             fs::remove(inside);
             fs::create_symlink(dir.write("target", "virus"), inside);
             return dir.makeFolder("out") + "/tool.exe";
         },
         Change::Changed},
        {"the entry is gone",
         [&](const std::string& inside, FileStamp&) {
             fs::remove(inside);
             return dir.makeFolder("out") + "/tool.exe";
         },
         Change::Missing},
        {"the destination is a folder",
         [&](const std::string&, FileStamp&) { return dir.makeFolder("out/tool.exe") + "/"; },
         Change::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsOtherFileSystem && !otherFileSystem) {
            continue;
        }
        // An earlier case may have left a link, a longer file or nothing under the entry's name,
        // so each case starts with a rebuilt quarantine.
        fs::remove_all(quarantine);
        fs::create_directory(quarantine);
        const auto inside = entry("tool.exe", "virus");
        // Taken before `arrange` runs, so that whatever it does to the entry comes after the
        // stamp. The stamp goes in by reference, which lets a case replace it.
        FileStamp stamp = stampOf(inside);
        const std::string destination = c.arrange(inside, stamp);
        // False for the case that removes the entry; its content and mode are then not compared.
        const bool entryThere = pathExists(inside);
        const auto entryBefore = entryThere ? readFileBytes(inside) : "";
        const auto entryMode = fileMode(inside);
        const auto destinationFolder = fs::path(destination).parent_path().string();
        const auto namesBefore = namesIn(destinationFolder);

        EXPECT_EQ(open()->moveOut("tool.exe", stamp, destination, RestoredFacts{0755, 0, {}, {}}),
                  c.expected);

        EXPECT_EQ(pathExists(inside), entryThere);
        // A link is left out because reading it by path would give its target's content.
        if (entryThere && !fs::is_symlink(inside)) {
            EXPECT_EQ(readFileBytes(inside), entryBefore);
            EXPECT_EQ(fileMode(inside), entryMode);
        }
        EXPECT_EQ(namesIn(destinationFolder), namesBefore) << "nothing added nor taken";
        if (pathExists(dir / "taken/tool.exe")) {
            EXPECT_EQ(readFileBytes(dir / "taken/tool.exe"), "theirs");
        }
        EXPECT_EQ(namesIn(dir / "elsewhere"), std::vector<std::string>{});
        // Several cases use the same folder names, so these are cleared between cases. Removing a
        // path that is not there is no error, which lets this run after each case.
        fs::remove_all(dir / "taken");
        fs::remove_all(shm / "taken");
        fs::remove_all(dir / "out");
    }
    // None of these is the name of a single entry: a climb, an empty name, the folder itself and a
    // path with a folder in it. The expected answer is Failed and not Missing or Changed, so the
    // name is refused whatever the stamp.
    for (const auto* name : {"../tool.exe", "", ".", "sub/tool.exe"}) {
        EXPECT_EQ(open()->moveOut(name, {}, dir / "out-of-bounds", RestoredFacts{}), Change::Failed)
            << name;
    }
}

// ---------------------------------------------------------------------------------------------
// New content that survives a crash

TEST_F(OwnFolderTest, ReplaceFileGivesTheNewContentUnderTheNameAndNeverWritesThroughALink) {
    auto folder = open();
    // Planted after the folder was opened: an open folder works on what is there at the time of
    // the call, not on a list made at opening.
    entry("records", "old records");
    EXPECT_TRUE(folder->replaceFile("records", "new records"));
    EXPECT_EQ(readFileBytes(quarantine + "/records"), "new records");
    EXPECT_EQ(fileMode(quarantine + "/records"), 0600u);

    // The length is given because a string made from the bare literal would end at the zero byte
    // in front: one zero, six letters and 0xff make 8 bytes.
    EXPECT_TRUE(folder->replaceFile("fresh", std::string("\0binary\xff", 8)));
    EXPECT_EQ(readFileBytes(quarantine + "/fresh"), std::string("\0binary\xff", 8));
    EXPECT_EQ(fileMode(quarantine + "/fresh"), 0600u);

    // The target lies outside the quarantine, so content written through the link would show up
    // there as a changed `precious`.
    const auto target = dir.write("outside/precious", "precious");
    fs::create_symlink(target, quarantine + "/linked");
    EXPECT_TRUE(folder->replaceFile("linked", "mine"));
    EXPECT_FALSE(fs::is_symlink(quarantine + "/linked")) << "the link itself is replaced";
    EXPECT_EQ(readFileBytes(quarantine + "/linked"), "mine");
    EXPECT_EQ(readFileBytes(target), "precious");

    // A file cannot take the place of a folder, so this call fails. The check for leftovers at the
    // end covers this path too: a failed replacement must not leave its temporary behind.
    fs::create_directory(quarantine + "/folder");
    EXPECT_FALSE(folder->replaceFile("folder", "x"));
    EXPECT_FALSE(folder->replaceFile("../escape", "x"));
    EXPECT_FALSE(pathExists(dir / "escape"));
    EXPECT_EQ(leftovers(quarantine), std::vector<std::string>{});
}

// The real steps, ending the process right after the step `crashAfter`, as a crash would.
class CrashingSteps : public trelin::platform::LinuxReplaceSteps {
public:
    // The entry name and mode are fixed to those the crash test plants. The content is handed on
    // as a view, so the string behind it should outlive the steps.
    CrashingSteps(int folder, std::string_view content, std::string crashAfter)
        : LinuxReplaceSteps(folder, "records", 0600, content), m_crashAfter(std::move(crashAfter)) {
    }

    bool createTemporary() override {
        return then("createTemporary", LinuxReplaceSteps::createTemporary());
    }
    bool fillTemporary() override {
        return then("fillTemporary", LinuxReplaceSteps::fillTemporary());
    }
    bool flushTemporary() override {
        return then("flushTemporary", LinuxReplaceSteps::flushTemporary());
    }
    bool replaceWithTemporary() override {
        return then("replaceWithTemporary", LinuxReplaceSteps::replaceWithTemporary());
    }
    bool flushFolder() override { return then("flushFolder", LinuxReplaceSteps::flushFolder()); }

private:
    // The real step is an argument of this call, so it has already run, with its effects on disk,
    // when the name is compared. Exit code 42 means the process ended after a step that succeeded,
    // and 1 after one that failed, so a failed step cannot pass for the planned crash.
    bool then(const char* step, bool done) {
        if (m_crashAfter == step) {
            ::_exit(done ? 42 : 1);
        }
        return done;
    }
    // Has to match one of the step names above exactly. With any other text no step ends the
    // process and the sequence runs to its end.
    std::string m_crashAfter;
};

// Each round plants the old content, lets a child stop after one step, and reads the file before
// anything else touches the folder.
TEST_F(OwnFolderTest, ACrashAtAnyStepOfReplaceFileLeavesTheOldOrTheNewContentWhole) {
    const std::string old = binaryContent(100'000);
    // The prefix shifts every following byte by four places and the length differs too, so a
    // mixture of old and new equals neither of them.
    const std::string fresh = "new " + binaryContent(200'000);
    struct Case {
        const char* crashAfter;
        // Turns true at replaceWithTemporary, the step at which the name passes from the old
        // content to the new; before it only the temporary has been touched.
        bool newContent;
    };
    for (const auto& [crashAfter, newContent] :
         {Case{"createTemporary", false}, Case{"fillTemporary", false},
          Case{"flushTemporary", false}, Case{"replaceWithTemporary", true},
          Case{"flushFolder", true}}) {
        SCOPED_TRACE(crashAfter);
        // Rounds that got past the replacement leave the new content behind, so the old one is
        // planted again each time.
        entry("records", old);
        // The capture makes a plain variable out of the structured binding, which a lambda could
        // not capture directly before C++20.
        EXPECT_EQ(inChild([&, crashAfter = crashAfter] {
                      const int folder = ::open(quarantine.c_str(), O_RDONLY | O_DIRECTORY);
                      CrashingSteps steps(folder, fresh, crashAfter);
                      trelin::platform::replaceThroughTemporary(steps);
                      // Reached only when the named step never ran. The 0 differs from the
                      // expected 42, so a step that is skipped fails the test.
                      return 0;
                  }),
                  42);
        // Read before the folder is opened again, so that the clean-up done by opening cannot hide
        // what the crash left.
        EXPECT_EQ(readFileBytes(quarantine + "/records"), newContent ? fresh : old);
        open(); // the next opening clears what the crash left
        EXPECT_EQ(namesIn(quarantine), std::vector<std::string>{"records"});
    }
}

TEST_F(OwnFolderTest, AReplaceFileThatCannotWriteItAllKeepsTheOldContentAndLeavesNoTemporary) {
    entry("records", "old records");
    // A file size limit stops the write part way, as a full disk would.
    EXPECT_EQ(inChild([&] {
                  // Going over the limit sends SIGXFSZ, which kills the process by default. With
                  // the signal ignored the write fails with an error instead, and that is the path
                  // to be tested.
                  std::signal(SIGXFSZ, SIG_IGN);
                  // The content is 100'000 bytes, so it cannot fit under 4096. The limit applies
                  // to the whole process and a lowered hard limit cannot be raised again without
                  // privileges, which is why all this happens in a child.
                  const rlimit limit{4096, 4096};
                  ::setrlimit(RLIMIT_FSIZE, &limit);
                  auto opened = files.openOwnFolder(quarantine, 0700);
                  // The child exits with 0 only if the folder opened and replaceFile reported the
                  // failure; a replacement that claims success gives 1.
                  return opened.folder &&
                                 !opened.folder->replaceFile("records", binaryContent(100'000))
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_EQ(readFileBytes(quarantine + "/records"), "old records");
    // The parent has not opened the folder since, so a missing temporary was removed by the
    // failing call itself and not by a later opening.
    EXPECT_EQ(namesIn(quarantine), std::vector<std::string>{"records"});
}

// ---------------------------------------------------------------------------------------------
// Removing, listing and reading

TEST_F(OwnFolderTest, RemoveTakesOnlyTheVersionThatWasStamped) {
    auto folder = open();
    const auto same = entry("same", "virus");
    const auto changed = entry("changed", "virus");
    // Taken before the text is appended, so it describes a version that no longer exists.
    const auto seenChanged = stampOf(changed);
    std::ofstream(changed, std::ios::app) << " and more";

    EXPECT_EQ(folder->remove("same", stampOf(same)), Change::Done);
    EXPECT_EQ(folder->remove("changed", seenChanged), Change::Changed);
    EXPECT_EQ(folder->remove("missing", seenChanged), Change::Missing);
    // The entry went two lines up, and the stamp belongs to another file. An absent name is
    // reported as Missing before any stamp can count as a mismatch.
    EXPECT_EQ(folder->remove("same", seenChanged), Change::Missing);
    // The path climbs out and comes back to the quarantine folder itself, with a stamp that fits
    // it. Only the rule that a name must be a plain entry name stops it.
    EXPECT_EQ(folder->remove("../Karantina", stampOf(quarantine)), Change::Failed);
    EXPECT_EQ(namesIn(quarantine), std::vector<std::string>{"changed"});
    EXPECT_EQ(readFileBytes(changed), "virus and more");
    EXPECT_TRUE(pathExists(quarantine));
}

// The folder's lock shuts out every other holder, in this process or another, until it is
// released; its file is made when missing, never through a link, and never a folder's.
TEST_F(OwnFolderTest, TheLockShutsOutOtherHoldersAndNeverFollowsALink) {
    auto folder = open();
    // Opening the folder does not create the lock file. As the next line shows, false from
    // knownAbsent does not prove that something is there, only that its absence was not
    // established.
    EXPECT_TRUE(folder->knownAbsent("lock"));
    EXPECT_FALSE(folder->knownAbsent("..")) << "not an entry name";
    // A flock belongs to the open file, not to the process, so opening the file a second time
    // competes with the holder even within this process. The probe does not wait, and closing the
    // descriptor gives back a lock it did get, so it can be repeated.
    const auto tryLock = [&] {
        const int other = ::open((quarantine + "/lock").c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(other, 0);
        const bool taken = ::flock(other, LOCK_EX | LOCK_NB) == 0;
        ::close(other);
        return taken;
    };
    // The lock that waits, and the one that gives up after a while: the same lock.
    using Take = std::function<std::unique_ptr<FolderLock>(const std::string&)>;
    // Both ways of taking the lock go through the same checks below, since they must agree on the
    // file, its mode and the names they refuse.
    const std::pair<const char*, Take> takes[] = {
        {"lock", [&](const std::string& name) { return folder->lock(name); }},
        {"lockWithin",
         [&](const std::string& name) {
             return folder->lockWithin(name, std::chrono::milliseconds(50));
         }},
    };
    for (const auto& [kind, take] : takes) {
        SCOPED_TRACE(kind);
        {
            // Held until the end of this inner block, after which the probe has to succeed.
            const auto held = take("lock");
            ASSERT_NE(held, nullptr);
            EXPECT_EQ(fileMode(quarantine + "/lock"), 0600u);
            EXPECT_FALSE(tryLock()) << "taken while held";
            EXPECT_EQ(inChild([&] { return tryLock() ? 1 : 0; }), 0) << "taken by another process";
            // lockWithin returns no lock once its 50 ms have passed, which makes the child exit
            // with 0. Plain `lock` would wait here for as long as the parent holds the file, and
            // the parent is waiting for the child.
            EXPECT_EQ(inChild([&] {
                          return folder->lockWithin("lock", std::chrono::milliseconds(50)) ? 1 : 0;
                      }),
                      0)
                << "had by another process within its patience";
        }
        EXPECT_TRUE(tryLock()) << "free once released";

        // Nothing exists at this path, so the link dangles. Opening it with permission to create
        // would make the target, which is what the check after it looks for.
        const auto target = dir / "elsewhere";
        // The loop body runs once for each way of locking. The first time there is nothing to
        // remove; the second time the link of the first round has to go before it can be made
        // again.
        fs::remove(quarantine + "/linked");
        fs::create_symlink(target, quarantine + "/linked");
        EXPECT_EQ(take("linked"), nullptr);
        EXPECT_FALSE(pathExists(target)) << "nothing is made at a link's target";
        fs::create_directories(quarantine + "/folder");
        EXPECT_EQ(take("folder"), nullptr);
        EXPECT_EQ(take("../lock"), nullptr);
        EXPECT_FALSE(pathExists(dir / "lock"));
    }
}

TEST_F(OwnFolderTest, SetAsideRenamesARegularFileOverTheOneSetAsideBeforeAndNothingElse) {
    auto folder = open();
    // Both names exist, so the renaming has to replace the earlier file. Only the newest content
    // set aside is kept.
    entry("store", "damaged");
    entry("store.aside", "set aside before");
    ASSERT_TRUE(folder->setAside("store", "store.aside"));
    EXPECT_FALSE(pathExists(quarantine + "/store"));
    EXPECT_EQ(readFileBytes(quarantine + "/store.aside"), "damaged");

    const auto target = entry("target", "the link's target");
    fs::create_symlink(target, quarantine + "/linked");
    fs::create_directory(quarantine + "/folder");
    struct Case {
        const char* name;
        const char* aside;
    };
    // Each pair breaks one rule: the source is a link, a folder or missing, both names are the
    // same, the source climbs out, or the new name does.
    const Case refused[] = {
        {"linked", "store.aside"},      {"folder", "store.aside"},   {"missing", "store.aside"},
        {"store.aside", "store.aside"}, {"../store", "store.aside"}, {"target", "../aside"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(folder->setAside(c.name, c.aside)) << c.name << " to " << c.aside;
    }
    EXPECT_TRUE(fs::is_symlink(quarantine + "/linked"));
    EXPECT_TRUE(fs::is_directory(quarantine + "/folder"));
    // Shows that a refusal leaves the earlier file in place: it must not be cleared before the
    // source has been found fit, nor lost when both names are the same.
    EXPECT_EQ(readFileBytes(quarantine + "/store.aside"), "damaged");
    EXPECT_EQ(readFileBytes(target), "the link's target");
    EXPECT_FALSE(pathExists(dir / "aside"));
}

TEST_F(OwnFolderTest, ListInfoAndReadKeepToTheFolderAndNeverFollowALink) {
    entry("a_vir", "virus");
    entry(".records", "1234567890");
    fs::create_directory(quarantine + "/sub");
    // Its five bytes are well below the limit of 100 used later, so the link is refused for being
    // a link and not for its target's size.
    const auto outside = dir.write("outside", "small");
    fs::create_symlink(outside, quarantine + "/link");
    // Opening a FIFO for reading normally waits until a writer comes, so a reader that does not
    // guard against it would hang the test.
    ASSERT_EQ(::mkfifo((quarantine + "/fifo").c_str(), 0600), 0);
    auto folder = open();

    const auto listed = folder->list();
    ASSERT_TRUE(listed);
    std::vector<std::pair<std::string, EntryKind>> entries;
    for (const auto& e : *listed) {
        entries.emplace_back(e.name, e.kind);
    }
    // The vectors are compared in order, so the list has to come sorted by name, with `.records`
    // before `a_vir`, and without the entries `.` and `..`.
    EXPECT_EQ(entries,
              (std::vector<std::pair<std::string, EntryKind>>{{".records", EntryKind::RegularFile},
                                                              {"a_vir", EntryKind::RegularFile},
                                                              {"fifo", EntryKind::Other},
                                                              {"link", EntryKind::Other},
                                                              {"sub", EntryKind::Directory}}));

    const auto info = folder->info("a_vir");
    ASSERT_TRUE(info);
    // The folder and the file system must give equal stamps for the same file, because callers
    // take a stamp from one and pass it to the other.
    EXPECT_EQ(info->stamp, stampOf(quarantine + "/a_vir"));
    EXPECT_EQ(info->length, 5u);
    ASSERT_TRUE(folder->info("link"));
    EXPECT_EQ(folder->info("link")->kind, EntryKind::Other) << "the link, not its target";
    EXPECT_FALSE(folder->info("missing"));
    EXPECT_FALSE(folder->info("../outside"));

    // The limit is inclusive: ten bytes pass with a limit of 10. With 9 the answer is nothing at
    // all, not the first nine bytes.
    EXPECT_EQ(folder->readSmallFile(".records", 10), "1234567890") << "exactly the limit";
    EXPECT_EQ(folder->readSmallFile(".records", 9), std::nullopt) << "larger than the limit";
    EXPECT_EQ(folder->readSmallFile("link", 100), std::nullopt);
    EXPECT_EQ(folder->readSmallFile("fifo", 100), std::nullopt) << "and no hang";
    EXPECT_EQ(folder->readSmallFile("sub", 100), std::nullopt);
    EXPECT_EQ(folder->readSmallFile("missing", 100), std::nullopt);
    EXPECT_EQ(folder->readSmallFile("../outside", 100), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Making folders

TEST_F(OwnFolderTest, MakeFoldersMakesTheMissingOnesWithTheModeAndNeverThroughALink) {
    dir.makeFolder("present/also");
    dir.write("file", "x");
    fs::create_directory_symlink(dir.makeFolder("target"), dir / "link");
    fs::create_directory_symlink(dir / "target", dir / "present/link");
    std::string deep = dir / "deep";
    std::vector<std::string> deepFolders;
    // Each turn adds 201 characters, a slash and a 200-character name. On Linux, where PATH_MAX is
    // 4096, the loop ends once the path is longer than 4296. Each name alone is within the limit
    // of 255, so only the path as a whole is too long for a single system call.
    while (deep.size() <= PATH_MAX + 200) {
        deepFolders.push_back(deep);
        deep += "/" + std::string(200, 'd');
    }
    deepFolders.push_back(deep);
    struct Case {
        const char* label;
        std::string path;
        // Lists the folders that were made, from the top down. An empty list is a success with
        // nothing left to make; no value means the call failed.
        std::optional<std::vector<std::string>> made;
    };
    // A trailing slash does not appear in the result, as `present/also/x/y/` shows. In the last
    // case `new` and `new/er` come before the climb, so folders already made have to be taken away
    // again.
    const std::vector<Case> cases = {
        {"all missing", dir / "a/b/c",
         std::vector<std::string>{dir / "a", dir / "a/b", dir / "a/b/c"}},
        {"some present", dir / "present/also/x/y/",
         std::vector<std::string>{dir / "present/also/x", dir / "present/also/x/y"}},
        {"all present", dir / "present/also", std::vector<std::string>{}},
        {"beyond PATH_MAX", deep, deepFolders},
        {"a link on the way", dir / "link/x", std::nullopt},
        {"a link deeper on the way", dir / "present/link/x/y", std::nullopt},
        {"a link at the end", dir / "link", std::nullopt},
        {"a file on the way", dir / "file/x", std::nullopt},
        {"a climb after folders were made", dir / "new/er/../x", std::nullopt},
    };
    // With this mask a plain mkdir would turn 0775 into 0755, so the mode has to be set apart from
    // the creation. The mask belongs to the whole process and is put back after the loop.
    const auto mask = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(files.makeFolders(c.path, 0775), c.made);
        for (const auto& made : c.made.value_or(std::vector<std::string>{})) {
            // PATH_MAX counts the terminating zero, so a path of that many characters is already
            // too long to hand to a system call.
            if (made.size() >= PATH_MAX) {
                continue; // looked at below, folder by folder
            }
            EXPECT_TRUE(fs::is_directory(made)) << made;
            EXPECT_FALSE(fs::is_symlink(made)) << made;
            EXPECT_EQ(fileMode(made), 0775u) << "the mode asked for, not the umask's";
        }
    }
    ::umask(mask);
    // The deep folders, reached one by one from the top, then removed from the bottom.
    std::vector<int> chain{::open((dir / "deep").c_str(), O_RDONLY | O_DIRECTORY)};
    const std::string level(200, 'd');
    // Each folder is opened relative to the one above it, so no call sees a long path. The loop
    // ends when there is no further level; the first test stops it if `deep` itself could not be
    // opened.
    for (int below = -1;
         chain.back() >= 0 && (below = ::openat(chain.back(), level.c_str(),
                                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW)) >= 0;) {
        struct stat status {};
        ::fstat(below, &status);
        EXPECT_EQ(status.st_mode & 07777, 0775u);
        chain.push_back(below);
    }
    // The chain starts with `deep`, as the expected list does, so equal sizes mean that every
    // level was reached.
    EXPECT_EQ(chain.size(), deepFolders.size());
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        // A folder can be removed only when it is empty, so this goes from the deepest up, each
        // descriptor removing the level below its own. The deepest has none. The top folder `deep`
        // stays.
        if (at != chain.rbegin()) {
            ::unlinkat(*at, level.c_str(), AT_REMOVEDIR);
        }
        ::close(*at);
    }
    EXPECT_EQ(namesIn(dir / "target"), std::vector<std::string>{}) << "nothing behind a link";
    EXPECT_FALSE(pathExists(dir / "new")) << "the folders made on the way go again";
    EXPECT_EQ(fileMode(dir / "present/also"), 0755u) << "a folder that was there is untouched";
}

// ---------------------------------------------------------------------------------------------
// Moving in: never runnable

TEST_F(OwnFolderTest, AMoveOfAFileTheUserCannotChangeStillEndsWithTheQuarantineMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a file of another user and a child that becomes `nobody` need root";
    }
    // A user (nobody) may rename root's file out of a folder it can write, but may not change
    // the file's bits: the quarantine must not keep it runnable.
    ::chmod(dir.path().c_str(), 0755);
    const auto source = dir.makeFolder("shared");
    ::chmod(source.c_str(), 0777); // no sticky bit: anyone may rename what is here
    // Handing this folder to nobody lets the child make its own quarantine inside it.
    const auto home = dir.makeFolder("home");
    ASSERT_EQ(::chown(home.c_str(), Nobody, Nobody), 0);
    const std::string content = binaryContent(50'000);
    struct Case {
        const char* label;
        unsigned mode;
        Change expected;
    };
    // Others may read the file with 0755, so the user can make a copy it owns. With 0711 they may
    // only execute it, so no copy is possible.
    for (const auto& c : {Case{"readable by the user: a copy of its own", 0755, Change::Done},
                          Case{"not even readable: it goes back", 0711, Change::Failed}}) {
        SCOPED_TRACE(c.label);
        const auto tool = dir.write("shared/tool.exe", content);
        ::chmod(tool.c_str(), c.mode);
        // Taken after the chmod, so it describes the file with the bits the child will meet.
        const auto stamp = stampOf(tool);
        const std::string own = home + "/Karantina";
        // Giving up root cannot be undone, so only a child does it. Its exit code is the Change
        // value; 100 and 101 report a failed setup and are kept apart from those values.
        const int outcome = inChild([&] {
            // The order matters: once the user ID has changed, the process no longer has the right
            // to change its groups, so that comes last.
            if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
                return 100;
            }
            trelin::platform::LinuxFileSystem asNobody;
            auto opened = asNobody.openOwnFolder(own, 0700);
            return opened.folder ? static_cast<int>(
                                       opened.folder->moveHere(tool, stamp, "tool.exe_vir", 0600))
                                 : 101;
        });
        EXPECT_EQ(outcome, static_cast<int>(c.expected));
        if (c.expected == Change::Done) {
            const auto moved = statusOf(own + "/tool.exe_vir");
            EXPECT_EQ(moved.st_mode & 07777, 0600u);
            // A file that had merely been renamed would still belong to root. The new owner shows
            // that the entry is the user's own copy, whose mode it may set.
            EXPECT_EQ(moved.st_uid, Nobody);
            EXPECT_EQ(readFileBytes(own + "/tool.exe_vir"), content);
            EXPECT_FALSE(pathExists(tool));
            EXPECT_EQ(namesIn(own), std::vector<std::string>{"tool.exe_vir"});
            // The next case expects an empty quarantine, so this entry must not stay.
            fs::remove(own + "/tool.exe_vir");
        } else {
            // Mode, owner and content together show that root's own file is back, and not a copy
            // made by the user.
            const auto back = statusOf(tool);
            EXPECT_EQ(back.st_mode & 07777, c.mode);
            EXPECT_EQ(back.st_uid, 0u);
            EXPECT_EQ(readFileBytes(tool), content);
            EXPECT_EQ(namesIn(own), std::vector<std::string>{});
            fs::remove(tool);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The faults tests of the quarantine's users inject

TEST_F(OwnFolderTest, TheFaultyFileSystemFailsOnlyTheNamedEntriesAndPassesTheRestOn) {
    // The first three lists hold names of entries, while failMakeFolders holds a full path, just
    // as the calls they act on receive them.
    trelin::testing::FaultyFileSystem faulty;
    faulty.failReplace = {"records"};
    faulty.failRemove = {"stuck"};
    faulty.failMoveOut = {"stays"};
    faulty.failMakeFolders = {dir / "never"};
    entry("records", "old");
    const auto stuck = entry("stuck", "s");
    const auto stays = entry("stays", "v");
    const auto goes = entry("goes", "g");
    // Everything below goes through the faulty folder, while stampOf asks the real file system.
    // The moveOut and remove calls that succeed show that stamps pass through unchanged.
    auto folder = faulty.openOwnFolder(quarantine, 0700).folder;
    ASSERT_NE(folder, nullptr);

    EXPECT_FALSE(folder->replaceFile("records", "new"));
    EXPECT_TRUE(folder->replaceFile("other", "new"));
    EXPECT_EQ(folder->remove("stuck", stampOf(stuck)), Change::Failed);
    EXPECT_EQ(folder->moveOut("stays", stampOf(stays), dir / "stays", {}), Change::Failed);
    EXPECT_EQ(folder->moveOut("goes", stampOf(goes), dir / "goes", {}), Change::Done);
    EXPECT_EQ(faulty.makeFolders(dir / "never", 0700), std::nullopt);
    EXPECT_EQ(faulty.makeFolders(dir / "made", 0700), std::vector<std::string>{dir / "made"});
    EXPECT_EQ(folder->readSmallFile("records", 100), "old");
    EXPECT_EQ(folder->info("stays")->stamp, stampOf(stays));
    // Four entries were planted, `other` was added and `goes` was moved out, which leaves records,
    // stuck, stays and other.
    EXPECT_EQ(folder->list()->size(), 4u);
    EXPECT_EQ(folder->remove("other", stampOf(quarantine + "/other")), Change::Done);
}

} // namespace
