// What the user leaves out of a scan: never opened, never examined, never unreadable, counted
// as skipped.

#include "EngineHarness.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace trelin::enginetest {
namespace {

// files records which paths were opened and which folders were listed, so these tests can prove
// that an entry was left alone and not merely missing from the results.
class ScanScope : public ::testing::Test, protected ScanHarness {
protected:
    // The engine:: prefix is needed: inside this fixture plain ScanScope names the fixture itself.
    engine::ScanScope excluding(const std::vector<std::string>& patterns) const {
        engine::ScanScope scope;
        for (const auto& pattern : patterns) {
            scope.excluded.emplace_back(pattern);
        }
        return scope;
    }

    bool opened(const std::string& path) const {
        return std::find(files.opened.begin(), files.opened.end(), path) != files.opened.end();
    }
    // Listings are recorded with a trailing separator. Without adding it here nothing would match,
    // and the checks that a folder was not listed would pass for no reason.
    bool listed(const std::string& folder) const {
        return std::find(files.listed.begin(), files.listed.end(), withSeparator(folder)) !=
               files.listed.end();
    }
};

// Harmless text that counts as a detection only in tests that put its key in the database.
const std::string Infected = "infected content";

TEST_F(ScanScope, ExcludedEntriesAreSkippedUnopenedAndNeverUnreadable) {
    listInDatabase({{keyOf(Infected), "w32.Known"}});
    const auto kept = write("a/kept.exe", Infected);
    const auto iso = write("a/deep/disk.iso", Infected);
    write("web/node_modules/pkg/virus.exe", Infected);
    write("backup/old/virus.exe", Infected);
    write("backup/virus.exe", Infected);
    const auto backupFolder = under("backup");
    write("locked/virus.exe", Infected);
    // Listing this folder is refused, so the exclusion has to be applied before the walk tries it.
    files.denied = {withSeparator(under("locked"))};

    // Four kinds of pattern: a wildcard name, a plain name at any depth, what a folder holds, and
    // a path from the scanned folder.
    scan(std::vector<std::string>{root},
         excluding({"*.iso", "node_modules", "backup/**", "/locked"}));

    EXPECT_EQ(rowPaths(), std::vector<std::string>{kept});
    // front() is evaluated only when the check fails, so it is not called on an empty list.
    EXPECT_TRUE(view.unreadable.empty()) << view.unreadable.front().path;
    // disk.iso, node_modules, backup/old, backup/virus.exe, locked: each once.
    EXPECT_EQ(summary.skipped, 5u);
    // Six files exist, but excluded ones are missing from the count too, which leaves kept.exe.
    EXPECT_EQ(summary.counted, 1u);
    EXPECT_EQ(summary.examined, 1u);
    EXPECT_FALSE(opened(iso));
    EXPECT_FALSE(listed(under("web/node_modules")));
    EXPECT_TRUE(listed(backupFolder)); // "backup/**" is what it holds, not the folder
    EXPECT_FALSE(listed(under("backup/old")));
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, 1 virus ditemukan.");
}

// The walk lists the next folder while it reads this one's files: never one left out.
TEST_F(ScanScope, AnExcludedFolderIsNotListedAheadEither) {
    files.traceFileOpens = false; // the files are read ahead
    write("a/file.txt", "a");
    write("a/skipped/file.txt", "s");
    write("a/taken/file.txt", "t");
    write("b/skipped/file.txt", "s");

    scan(std::vector<std::string>{root}, excluding({"skipped"}));

    EXPECT_FALSE(listed(under("a/skipped")));
    EXPECT_FALSE(listed(under("b/skipped")));
    // The sibling folder shows that the exclusion does not cut short the rest of the walk.
    EXPECT_TRUE(listed(under("a/taken")));
    EXPECT_EQ(summary.skipped, 2u);
    EXPECT_EQ(summary.examined, 2u);
}

TEST_F(ScanScope, APatternWithASlashIsThePathBelowEachFolderScanned) {
    listInDatabase({{keyOf(Infected), "w32.Known"}});
    // Below "one" this is src/build, which "/build" does not match; below "two" the folder is
    // build itself and is left out.
    const auto first = write("one/src/build/a.exe", Infected);
    const auto second = write("two/build/b.exe", Infected);
    const auto alone = write("three/build", Infected); // a file named alone: by its name

    scan(std::vector<std::string>{under("one"), under("two"), alone}, excluding({"/build"}));

    EXPECT_EQ(rowPaths(), std::vector<std::string>{first});
    // The folder two/build and the file three/build.
    EXPECT_EQ(summary.skipped, 2u);
    EXPECT_FALSE(opened(second));
}

TEST_F(ScanScope, AListOfFilesSkipsTheFoldersItNamesAndMeetsLinksAsTheWalkDoes) {
    listInDatabase({{keyOf(Infected), "w32.Known"}});
    const auto file = write("list/virus.exe", Infected);
    const auto inFolder = write("list/folder/virus.exe", Infected);
    const auto link = under("list/link.exe");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    engine::ScanScope scope;
    scope.filesOnly = true;

    // One target for each outcome: a folder is skipped, a file is examined, a link is counted
    // unopened, and a missing path is unreadable.
    scan(std::vector<std::string>{under("list/folder"), file, link, under("list/missing.exe")},
         scope);

    // One row only, although the link leads to the same file.
    EXPECT_EQ(rowPaths(), std::vector<std::string>{file});
    EXPECT_FALSE(opened(inFolder));
    EXPECT_EQ(summary.skipped, 1u);
    EXPECT_EQ(summary.examined, 2u); // the file, and the link counted but never opened
    // Has to stop the test on failure, since the lines below index the first entry.
    ASSERT_EQ(view.unreadable.size(), 1u);
    EXPECT_EQ(view.unreadable[0].path, under("list/missing.exe"));
    EXPECT_EQ(view.unreadable[0].reason, "tidak ditemukan");
}

} // namespace
} // namespace trelin::enginetest
