// Delete and the source removal of a copy-move, with the tree changed at the exact steps of the
// removal (the seam of LinuxSafeRemove.h), and a removal cut short by SIGKILL, put right at the
// next start from the journal of hold folders.

#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxHoldJournal.h"
#include "platform/linux/LinuxSafeRemove.h"
#include "support/TempDir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using trelin::platform::Change;
using trelin::platform::FileStamp;
using trelin::platform::HoldFolderPrefix;
using trelin::platform::RemovalStep;
using trelin::testing::namesIn;
using trelin::testing::pathExists;
using trelin::testing::readFileBytes;
using trelin::testing::TempDir;

namespace {

// Calls `change` once, at `step` of the next removal; gone with the object.
class AtStep {
public:
    AtStep(RemovalStep step, std::function<void()> change) {
        trelin::platform::setRemovalStepHook([step, change = std::move(change), done = false](
                                                 RemovalStep now, const std::string&) mutable {
            if (now == step && !done) {
                done = true;
                change();
            }
        });
    }
    AtStep(const AtStep&) = delete;
    AtStep& operator=(const AtStep&) = delete;
    ~AtStep() { trelin::platform::setRemovalStepHook({}); }
};

// An environment variable set to `value` while the object lives.
class Environment {
public:
    Environment(std::string name, const std::string& value) : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str())) {
            m_previous = old;
        }
        ::setenv(m_name.c_str(), value.c_str(), 1);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment() {
        if (m_previous) {
            ::setenv(m_name.c_str(), m_previous->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

class RemovalSteps : public ::testing::Test {
protected:
    FileStamp examined(const std::string& path) {
        const auto info = files.pathInfo(path);
        EXPECT_TRUE(info.has_value()) << path;
        return info ? info->stamp : FileStamp{};
    }

    // The names of the folder that a removal made and left.
    static std::vector<std::string> holdFoldersIn(const std::string& folder) {
        std::vector<std::string> holds;
        for (const auto& name : namesIn(folder)) {
            if (name.starts_with(".trelin")) {
                holds.push_back(name);
            }
        }
        return holds;
    }

    TempDir dir;
    trelin::platform::LinuxFileSystem files;
};

// The user's editor saves by writing a new file and renaming it over the old name: in the
// user's own folder as in one others may write, and whether the scanner deletes the file or
// moves it into the quarantine by a copy (the source of a copy goes as a delete does).
TEST_F(RemovalSteps, AFileSavedOverTheNameDuringTheRemovalIsKept) {
    struct Case {
        const char* what;
        RemovalStep step;
        Change expected;
        bool examinedGone; // into the quarantine, when moved
    };
    const Case cases[] = {
        // Saved right after the check: the file that arrives aside is not the examined one.
        {"saved between the check and the move aside", RemovalStep::Checked, Change::Changed,
         false},
        // Saved once the examined file is aside: that one goes, the saved one stays.
        {"saved once the examined file is aside", RemovalStep::Held, Change::Done, true},
    };
    for (const auto& c : cases) {
        for (const bool shared : {false, true}) {
            for (const bool move : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (shared ? ", folder others may write" : "") +
                             (move ? ", moved by a copy" : ", deleted"));
                TempDir tree;
                ::chmod(tree.path().c_str(), shared ? 01777 : 0700);
                const auto path = tree.write("report.doc", "infected");
                // A second name outside makes the move a copy, whose source goes last.
                const auto other = dir / ("other-" + std::to_string(shared) + std::to_string(move));
                ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
                const auto seen = examined(path);
                const AtStep save(c.step, [&] {
                    const auto saved = tree.write("report.doc.tmp", "the user's new text");
                    ASSERT_EQ(::rename(saved.c_str(), path.c_str()), 0);
                });

                Change outcome = Change::Failed;
                if (move) {
                    auto opened = files.openOwnFolder(dir / "Karantina", 0700);
                    ASSERT_NE(opened.folder, nullptr);
                    outcome = opened.folder->moveHere(path, seen, "report.doc_vir", 0600);
                } else {
                    outcome = files.deleteFile(path, seen);
                }

                EXPECT_EQ(outcome, c.expected);
                EXPECT_EQ(readFileBytes(path), "the user's new text");
                EXPECT_EQ(holdFoldersIn(tree.path()), std::vector<std::string>{});
                EXPECT_EQ(namesIn(dir / "Karantina"),
                          move && c.examinedGone ? std::vector<std::string>{"report.doc_vir"}
                                                 : std::vector<std::string>{});
                fs::remove(dir / "Karantina/report.doc_vir");
                fs::remove(other);
            }
        }
    }
}

// Runs `removal` in a child process that SIGKILL ends at `step` of it; the child's pid.
pid_t killedAt(RemovalStep step, const std::function<void()>& removal) {
    const pid_t child = ::fork();
    if (child == 0) {
        trelin::platform::setRemovalStepHook([step](RemovalStep now, const std::string&) {
            if (now == step) {
                ::raise(SIGKILL);
            }
        });
        removal();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return child;
}

TEST_F(RemovalSteps, ARemovalKilledHalfWayIsPutRightAtTheNextStart) {
    const Environment state("XDG_STATE_HOME", dir.makeFolder("state"));
    for (const auto step : {RemovalStep::Checked, RemovalStep::Held}) {
        SCOPED_TRACE(step == RemovalStep::Held ? "killed with the file aside"
                                               : "killed before the folder was made");
        TempDir tree;
        ::chmod(tree.path().c_str(), 0777);
        const auto path = tree.write("virus.exe", "virus");
        const auto seen = examined(path);
        const pid_t child = killedAt(step, [&] { files.deleteFile(path, seen); });

        if (step == RemovalStep::Held) {
            // Left as a SIGKILL leaves it: the file aside in a folder whose name says whose.
            EXPECT_FALSE(pathExists(path));
            const auto holds = holdFoldersIn(tree.path());
            ASSERT_EQ(holds.size(), 1u);
            EXPECT_TRUE(
                holds[0].starts_with(std::string(HoldFolderPrefix) + std::to_string(child) + "-"))
                << holds[0];
            EXPECT_EQ(namesIn(dir / "state/trelin").size(), 1u) << "the child's journal";
        }

        files.recoverInterruptedRemovals();
        EXPECT_EQ(readFileBytes(path), "virus") << "back where the scan found it";
        EXPECT_EQ(holdFoldersIn(tree.path()), std::vector<std::string>{});
        EXPECT_EQ(namesIn(dir / "state/trelin"), std::vector<std::string>{});
    }
    struct stat status {};
    ASSERT_EQ(::stat((dir / "state/trelin").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, ::geteuid());
}

// Two copies at once: a start while another copy's removal is half way leaves that removal to
// finish as it would have.
TEST_F(RemovalSteps, AStartLeavesTheRemovalOfACopyStillRunningAlone) {
    const Environment state("XDG_STATE_HOME", dir.makeFolder("state"));
    TempDir tree;
    ::chmod(tree.path().c_str(), 0777);
    const auto path = tree.write("virus.exe", "virus");
    const auto seen = examined(path);
    int reached[2] = {-1, -1};
    int resume[2] = {-1, -1};
    ASSERT_EQ(::pipe(reached), 0);
    ASSERT_EQ(::pipe(resume), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        trelin::platform::setRemovalStepHook([&](RemovalStep now, const std::string&) {
            if (now == RemovalStep::Held) {
                char byte = 0;
                (void)!::write(reached[1], "x", 1);
                (void)!::read(resume[0], &byte, 1);
            }
        });
        ::_exit(files.deleteFile(path, seen) == Change::Done ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(reached[0], &byte, 1), 1);

    files.recoverInterruptedRemovals();
    EXPECT_FALSE(pathExists(path)) << "the running copy's file stays aside";
    EXPECT_EQ(holdFoldersIn(tree.path()).size(), 1u);

    ASSERT_EQ(::write(resume[1], "x", 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "its removal was done";
    EXPECT_FALSE(pathExists(path));
    EXPECT_EQ(holdFoldersIn(tree.path()), std::vector<std::string>{});
    EXPECT_EQ(namesIn(dir / "state/trelin"), std::vector<std::string>{})
        << "a copy that ended with nothing aside leaves no journal";
    for (const int end : {reached[0], reached[1], resume[0], resume[1]}) {
        ::close(end);
    }
}

// Started as root with $XDG_STATE_HOME (or $HOME) pointing at another user's folders, as
// `sudo -E` leaves them: nothing is made there, and the journal goes to a home of root's own.
TEST_F(RemovalSteps, TheJournalIsNeverMadeInAnotherUsersFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a folder of another user needs root to make";
    }
    const auto theirs = dir.makeFolder("theirs");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const auto ours = dir.makeFolder("home");
    const Environment state("XDG_STATE_HOME", theirs);
    const Environment home("HOME", ours);
    TempDir tree;
    ::chmod(tree.path().c_str(), 0777);
    const auto path = tree.write("virus.exe", "virus");
    const auto seen = examined(path);
    killedAt(RemovalStep::Held, [&] { files.deleteFile(path, seen); });
    EXPECT_EQ(namesIn(theirs), std::vector<std::string>{});
    EXPECT_EQ(namesIn(ours + "/.local/state/trelin").size(), 1u);

    files.recoverInterruptedRemovals();
    EXPECT_EQ(readFileBytes(path), "virus");
}

} // namespace
