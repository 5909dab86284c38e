#include "engine/FolderWalk.h"
#include "platform/NativeServices.h"
#include "support/Joined.h"
#include "support/TempDir.h"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::engine {
namespace {

using trelin::testing::joined;

// Records what the walk tells and checks, as it goes, the promises a visitor relies on: files
// come only between enteringFiles() and filesDone(), which never nest, and the folders listed
// ahead are entered in the order they were listed, or dropped all together before another is.
class RecordingVisitor final : public WalkVisitor {
public:
    bool readAhead = true;
    std::size_t stopAfterFiles = SIZE_MAX;

    std::vector<std::string> files;       // folder and name of each, in order
    std::vector<std::string> quarantined; // the names met in the quarantine
    std::size_t listedAheadCount = 0;
    std::size_t droppedCount = 0;

    bool stopRequested() const override { return files.size() >= stopAfterFiles; }

    bool enteringFiles(platform::OpenFolder&, const platform::FolderListing& entries,
                       bool) override {
        EXPECT_FALSE(m_inFiles) << "a folder entered before the last one's files were done";
        if (!m_ahead.empty()) {
            EXPECT_EQ(&entries, m_ahead.front())
                << "a folder listed ahead was neither entered in its turn nor dropped";
            m_ahead.pop_front();
            ++enteredAsListed;
        }
        m_inFiles = true;
        return readAhead;
    }
    void filesDone() override {
        EXPECT_TRUE(m_inFiles);
        m_inFiles = false;
    }
    void listedAhead(platform::OpenFolder&, const platform::FolderListing& entries) override {
        EXPECT_TRUE(readAhead) << "listed ahead for a visitor that reads nothing ahead";
        for (const auto entry : entries) {
            EXPECT_NE(entry.name, "q.exe") << "the quarantine listed ahead";
        }
        m_ahead.push_back(&entries);
        ++listedAheadCount;
        mostAhead = std::max(mostAhead, m_ahead.size());
    }
    void droppingListedAhead() override {
        EXPECT_FALSE(m_ahead.empty());
        m_ahead.clear();
        ++droppedCount;
    }
    void file(const WalkedFile& file) override {
        EXPECT_TRUE(m_inFiles) << "a file outside its folder's files";
        EXPECT_FALSE(stopRequested()) << "a file after the stop";
        files.push_back(joined(file.folder, file.entry.name));
        if (file.inQuarantine) {
            quarantined.emplace_back(file.entry.name);
        }
    }

    // Whether every folder listed ahead was entered or dropped by the end.
    bool nothingLeftAhead() const { return m_ahead.empty() && !m_inFiles; }
    std::size_t enteredAsListed = 0; // folders entered that had been listed ahead
    std::size_t mostAhead = 0;       // the most folders listed ahead at one time

private:
    bool m_inFiles = false;
    std::deque<const platform::FolderListing*> m_ahead;
};

class FolderWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"a.txt", "b.txt", "empty/", "sub1/c.txt", "sub1/deep/d.txt",
                                 "sub2/e.txt", "sub2/f.txt", "Karantina/q.exe"}) {
            const std::string relative = file;
            if (relative.back() == '/') {
                dir.makeFolder(relative);
            } else {
                dir.write(relative, "x");
            }
        }
    }

    std::string under(std::string_view relative) const { return dir / relative; }

    trelin::testing::TempDir dir;
    platform::NativeFileSystem files;
    FolderWalk walk{files, under("Karantina")};
};

TEST_F(FolderWalkTest, YieldsEachFolderFilesFirstThenItsSubfoldersInByteOrder) {
    const std::vector<std::string> everyFile = {
        under("a.txt"),      under("b.txt"),           under("Karantina/q.exe"),
        under("sub1/c.txt"), under("sub1/deep/d.txt"), under("sub2/e.txt"),
        under("sub2/f.txt"),
    };
    for (const bool readAhead : {true, false}) {
        SCOPED_TRACE(readAhead ? "read ahead" : "nothing read ahead");
        RecordingVisitor visitor;
        visitor.readAhead = readAhead;
        walk.walk(dir.path(), std::nullopt, visitor);
        EXPECT_EQ(visitor.files, everyFile);
        EXPECT_TRUE(visitor.nothingLeftAhead());
        EXPECT_EQ(visitor.listedAheadCount > 0, readAhead);
        // Every folder after the top one but the quarantine (never listed ahead) was listed
        // ahead, each in its turn: empty, sub1, sub1/deep, sub2.
        EXPECT_EQ(visitor.enteredAsListed, readAhead ? 4u : 0u);
        EXPECT_EQ(visitor.droppedCount, 0u);
    }
}

TEST_F(FolderWalkTest, TheQuarantineIsKnownByItsIdentityAndNeverListedAhead) {
    RecordingVisitor withIdentity;
    walk.walk(dir.path(), files.ownFolderIdentity(under("Karantina")), withIdentity);
    EXPECT_EQ(withIdentity.quarantined, std::vector<std::string>{"q.exe"});
    EXPECT_EQ(withIdentity.files.size(), 7u);

    RecordingVisitor without;
    walk.walk(dir.path(), std::nullopt, without);
    EXPECT_TRUE(without.quarantined.empty());
}

TEST_F(FolderWalkTest, AStopEndsTheWalkAndDropsWhatWasListedAhead) {
    for (std::size_t stopAfter = 0; stopAfter <= 7; ++stopAfter) {
        SCOPED_TRACE(stopAfter);
        RecordingVisitor visitor;
        visitor.stopAfterFiles = stopAfter;
        walk.walk(dir.path(), std::nullopt, visitor);
        EXPECT_EQ(visitor.files.size(), stopAfter);
        EXPECT_TRUE(visitor.nothingLeftAhead());
    }
}

// A chain of folders each holding a file and the next folder: the walk lists several of them
// ahead of itself, in the order it then enters them.
TEST(FolderWalkAhead, ListsSeveralFoldersAheadInTheOrderItEntersThem) {
    trelin::testing::TempDir dir;
    std::string relative;
    for (int depth = 0; depth < 12; ++depth) {
        relative += joined("l", std::to_string(depth), "/");
        dir.write(relative + "f.txt", "x");
        dir.write(joined(relative, "s", std::to_string(depth), "/g.txt"), "y");
    }
    platform::NativeFileSystem files;
    FolderWalk walk{files, dir / "Karantina"};
    RecordingVisitor visitor;
    walk.walk(dir.path(), std::nullopt, visitor);
    EXPECT_EQ(visitor.files.size(), 24u);
    EXPECT_EQ(visitor.enteredAsListed, 24u) << "every folder below the top listed ahead";
    EXPECT_EQ(visitor.mostAhead, 8u) << "as many at once as the walk lists ahead";
    EXPECT_EQ(visitor.droppedCount, 0u);
    EXPECT_TRUE(visitor.nothingLeftAhead());
}

} // namespace
} // namespace trelin::engine
