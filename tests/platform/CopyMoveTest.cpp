// A move by copy: the order of its steps (through steps that record their calls), and the Linux
// steps against a source swapped while it is copied.

#include "platform/CopyMove.h"

#include "platform/linux/LinuxCopyMove.h"
#include "platform/linux/LinuxFileStatus.h"
#include "support/TempDir.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace trelin::platform {
namespace {

// The stamp every move is told to expect. The cases below change one part at a time: a second
// value of 43 stands for another file, and last values of 101 and 201 for the same file after a
// write.
constexpr FileStamp Examined{1, 42, 5, 100, 200};

// Steps that do nothing but record their calls, each succeeding unless a test says otherwise.
class RecordedSteps : public CopyMoveSteps {
public:
    std::vector<std::string> calls;
    // Compared by openSource and step() with their own names. publishTemporary and removeSource
    // ignore it, since they can end in more than one way; a test sets their outcomes in
    // `published` and `removed`.
    std::string failing;             // the step that fails
    // Handed back through openSource's parameter, so a test can present a changed source although
    // the opening itself succeeds.
    FileStamp opened = Examined;     // the source as it is opened
    Change published = Change::Done; // what publishing gives
    Change removed = Change::Done;   // what removing the source gives

    Change openSource(FileStamp& stamp) override {
        // Recorded before the outcome is decided, so a step that fails is still in the list and an
        // expected list includes it.
        calls.push_back("openSource");
        // Filled even when the opening fails. In the "gone" case the stamp still equals Examined,
        // so Missing can only come from the returned value.
        stamp = opened;
        return failing == "openSource" ? Change::Missing : Change::Done;
    }
    bool createTemporary() override { return step("createTemporary"); }
    bool copyToTemporary() override { return step("copyToTemporary"); }
    bool flushTemporary() override { return step("flushTemporary"); }
    Change publishTemporary() override {
        calls.push_back("publishTemporary");
        return published;
    }
    bool flushDestinationFolder() override { return step("flushDestinationFolder"); }
    // The examined stamp must reach the removal unchanged; without it the step could not tell a
    // swapped source from the right one.
    Change removeSource(const FileStamp& expected) override {
        calls.push_back("removeSource");
        EXPECT_EQ(expected, Examined);
        return removed;
    }
    // The two steps that take a copy back return nothing, so the tests check only that the right
    // one is called, at the right moment.
    void discardTemporary() override { calls.push_back("discardTemporary"); }
    void unpublish() override { calls.push_back("unpublish"); }

private:
    // `failing` is a std::string, so this compares the characters of the names and not their
    // addresses.
    bool step(const char* name) {
        calls.emplace_back(name);
        return failing != name;
    }
};

using Calls = std::vector<std::string>;
using testing::namesIn;

// The whole list is compared, so an extra call, such as a discard after success, fails the test
// just as a wrong order does.
TEST(MoveByCopy, TheSourceGoesOnlyAfterItsCopyIsWholeOnDiskAndInPlace) {
    RecordedSteps steps;
    EXPECT_EQ(moveByCopy(steps, Examined), Change::Done);
    EXPECT_EQ(steps.calls,
              (Calls{"openSource", "createTemporary", "copyToTemporary", "flushTemporary",
                     "publishTemporary", "flushDestinationFolder", "removeSource"}));
}

// Each case breaks one step of a fresh RecordedSteps. What takes the copy back depends on how far
// the move came: nothing before there is a temporary file, discardTemporary until it is published,
// unpublish afterwards. removeSource appears only in the two cases where it is itself the step
// that does not succeed.
TEST(MoveByCopy, EveryFailureTakesTheCopyBackAndLeavesTheSource) {
    struct Case {
        const char* name;
        std::function<void(RecordedSteps&)> arrange;
        Change outcome;
        Calls calls;
    };
    const Calls upToCopy = {"openSource", "createTemporary", "copyToTemporary"};
    const Calls upToPublish = {"openSource", "createTemporary", "copyToTemporary", "flushTemporary",
                               "publishTemporary"};
    // Takes the list by value, so the shared beginnings stay as they are: then(upToCopy,
    // {"discardTemporary"}) gives a new list of four calls.
    auto then = [](Calls calls, std::initializer_list<const char*> more) {
        calls.insert(calls.end(), more.begin(), more.end());
        return calls;
    };
    // When the name is taken, publishing has put nothing in place, so the temporary file is
    // discarded; unpublish there would take away the file that already had the name.
    const std::vector<Case> cases = {
        {"the source is gone",
         [](auto& s) { s.failing = "openSource"; },
         Change::Missing,
         {"openSource"}},
        {"the source is another file now",
         [](auto& s) {
             // The opening succeeds, yet no temporary file may be created: the stamps have to be
             // compared before anything is written.
             s.opened = FileStamp{1, 43, 5, 100, 200};
         },
         Change::Changed,
         {"openSource"}},
        {"the source was written to",
         [](auto& s) {
             s.opened = FileStamp{1, 42, 5, 101, 201};
         },
         Change::Changed,
         {"openSource"}},
        {"no temporary file",
         [](auto& s) { s.failing = "createTemporary"; },
         Change::Failed,
         {"openSource", "createTemporary"}},
        {"the copy fails", [](auto& s) { s.failing = "copyToTemporary"; }, Change::Failed,
         then(upToCopy, {"discardTemporary"})},
        {"the flush fails", [](auto& s) { s.failing = "flushTemporary"; }, Change::Failed,
         then(upToCopy, {"flushTemporary", "discardTemporary"})},
        {"the name is taken", [](auto& s) { s.published = Change::Exists; }, Change::Exists,
         then(upToPublish, {"discardTemporary"})},
        {"the folder's flush fails", [](auto& s) { s.failing = "flushDestinationFolder"; },
         Change::Failed, then(upToPublish, {"flushDestinationFolder", "unpublish"})},
        {"the source changed during the copy", [](auto& s) { s.removed = Change::Changed; },
         Change::Changed,
         then(upToPublish, {"flushDestinationFolder", "removeSource", "unpublish"})},
        {"the source cannot be removed", [](auto& s) { s.removed = Change::Failed; },
         Change::Failed,
         then(upToPublish, {"flushDestinationFolder", "removeSource", "unpublish"})},
    };
    for (const auto& c : cases) {
        // All cases fail on the same two lines below, so the name is what tells them apart in the
        // output.
        SCOPED_TRACE(c.name);
        RecordedSteps steps;
        c.arrange(steps);
        EXPECT_EQ(moveByCopy(steps, Examined), c.outcome);
        EXPECT_EQ(steps.calls, c.calls);
    }
}

// The Linux steps, with a hook that changes the source once its content is copied.
class SwappingSteps : public LinuxCopyMoveSteps {
public:
    // The names are relative to the two folder descriptors. The test opens those descriptors and
    // closes them itself.
    SwappingSteps(int from, std::string name, int to, std::string destination,
                  std::function<void()> swap)
        : LinuxCopyMoveSteps(from, std::move(name), to, std::move(destination)),
          m_swap(std::move(swap)) {}

    // The swap falls after the content is read and before the flush, the publishing and the
    // removal. The opening has already accepted the source by then, so only the check made on
    // removal can notice it.
    bool copyToTemporary() override {
        const bool copied = LinuxCopyMoveSteps::copyToTemporary();
        m_swap();
        return copied;
    }

private:
    std::function<void()> m_swap;
};

// Each swap leaves something else under the source's name. The move has to answer Changed, leave
// the newcomer alone and take back the copy it had already published.
TEST(LinuxCopyMove, ASourceSwappedDuringTheCopyIsLeftAloneAndNoCopyStays) {
    struct Swap {
        const char* name;
        std::function<void(const std::string& source, const testing::TempDir& dir)> swap;
    };
    const std::vector<Swap> swaps = {
        {"another file",
         [](const std::string& source, const testing::TempDir& dir) {
             // The rename replaces the source in one step, so the name never goes missing. The new
             // file is written outside "tree", which keeps the listing of that folder at one name.
             fs::rename(dir.write("other", "clean"), source);
         }},
        {"a FIFO",
         [](const std::string& source, const testing::TempDir&) {
             fs::remove(source);
             // Opening a FIFO for reading normally waits for a writer, and none ever comes here: a
             // check that opened the name that way would hang the test.
             ASSERT_EQ(::mkfifo(source.c_str(), 0644), 0);
         }},
        {"a link",
         [](const std::string& source, const testing::TempDir& dir) {
             fs::remove(source);
             fs::create_symlink(dir.write("elsewhere", "target"), source);
         }},
        {"a folder",
         [](const std::string& source, const testing::TempDir&) {
             fs::remove(source);
             // A folder could not be unlinked like a file anyway, but the answer must still be
             // Changed and not Failed.
             fs::create_directory(source);
         }},
    };
    for (const auto& s : swaps) {
        SCOPED_TRACE(s.name);
        testing::TempDir dir;
        const auto source = dir.write("tree/setup.exe", "virus");
        const auto quarantine = dir.makeFolder("Karantina");
        struct stat examined {};
        // Taken before the move begins, this plays the part of the scan: its stamp is what the
        // source is held against.
        ASSERT_EQ(::lstat(source.c_str(), &examined), 0);
        const int tree = ::open((dir / "tree").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int into = ::open(quarantine.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Filled inside the hook, right after the swap. The hook holds it by reference, so it is
        // declared before the steps that keep the hook.
        struct stat swapped {};
        SwappingSteps steps(tree, "setup.exe", into, "setup.exe_vir", [&] {
            s.swap(source, dir);
            ::lstat(source.c_str(), &swapped);
        });

        EXPECT_EQ(moveByCopy(steps, stampOfStatus(examined)), Change::Changed);

        struct stat after {};
        ASSERT_EQ(::lstat(source.c_str(), &after), 0);
        // The same inode as just after the swap: the newcomer was not removed and made again.
        EXPECT_EQ(after.st_ino, swapped.st_ino) << "what took its place stays";
        EXPECT_EQ(namesIn(quarantine), std::vector<std::string>{}) << "no copy stays";
        EXPECT_EQ(namesIn(dir / "tree"), std::vector<std::string>{"setup.exe"});
        ::close(tree);
        ::close(into);
    }
}

// The Linux steps with the flush of the copy failing, as a full or failing disk makes it fail
// once every byte is written.
class UnflushableSteps : public LinuxCopyMoveSteps {
public:
    using LinuxCopyMoveSteps::LinuxCopyMoveSteps;
    // The real flush still runs, so the temporary file is in the state a late failure would find
    // it in; only the answer is turned into a failure.
    bool flushTemporary() override {
        LinuxCopyMoveSteps::flushTemporary();
        return false;
    }
};

TEST(LinuxCopyMove, AFailingFlushOfTheCopyLeavesTheSourceAndNoPartialFile) {
    testing::TempDir dir;
    const auto source = dir.write("tree/setup.exe", "virus, every byte of it");
    const auto quarantine = dir.makeFolder("Karantina");
    struct stat examined {};
    ASSERT_EQ(::lstat(source.c_str(), &examined), 0);
    const int tree = ::open((dir / "tree").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int into = ::open(quarantine.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    UnflushableSteps steps(tree, "setup.exe", into, "setup.exe_vir");

    EXPECT_EQ(moveByCopy(steps, stampOfStatus(examined)), Change::Failed);

    EXPECT_EQ(testing::readFileBytes(source), "virus, every byte of it");
    struct stat after {};
    ASSERT_EQ(::lstat(source.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, examined.st_ino);
    // Had the source itself been linked into the quarantine, its link count would be 2.
    EXPECT_EQ(after.st_nlink, 1u) << "the copy never had a name";
    EXPECT_EQ(namesIn(quarantine), std::vector<std::string>{}) << "no partial file stays";
    ::close(tree);
    ::close(into);
}

TEST(LinuxCopyMove, CopiesTheBytesOfTheFileItOpened) {
    testing::TempDir dir;
    std::string content(200'000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        // 31 is odd, so every run of 256 bytes holds each byte value once, zero included. For
        // example i = 9 gives 279, stored as 23.
        content[i] = static_cast<char>(i * 31);
    }
    const auto source = dir.write("tree/big.exe", content);
    const auto quarantine = dir.makeFolder("Karantina");
    struct stat examined {};
    ASSERT_EQ(::lstat(source.c_str(), &examined), 0);
    const int tree = ::open((dir / "tree").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int into = ::open(quarantine.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    LinuxCopyMoveSteps steps(tree, "big.exe", into, "big.exe_vir");

    EXPECT_EQ(moveByCopy(steps, stampOfStatus(examined)), Change::Done);
    // The strings are compared by length and content, so the zero bytes inside end nothing early.
    EXPECT_EQ(testing::readFileBytes(quarantine + "/big.exe_vir"), content);
    EXPECT_FALSE(testing::pathExists(source));
    EXPECT_EQ(namesIn(quarantine), std::vector<std::string>{"big.exe_vir"});
    ::close(tree);
    ::close(into);
}

} // namespace
} // namespace trelin::platform
