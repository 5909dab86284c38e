// Delete and the source removal of a copy-move, with the tree changed at the exact steps of the
// removal (the seam of LinuxCopyMove.h).

#include "platform/linux/LinuxCopyMove.h"
#include "platform/linux/LinuxFileSystem.h"
#include "support/TempDir.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using trelin::platform::Change;
using trelin::platform::FileStamp;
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

} // namespace
