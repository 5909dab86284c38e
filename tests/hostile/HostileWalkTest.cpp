// The engine over hostile trees built for real: every kind alone, the whole tree as a user who
// cannot read parts of it, and trees that change under the walk.

#include "HostileChecks.h"
#include "HostileScan.h"
#include "HostileTrees.h"
#include "Unprivileged.h"
#include "platform/linux/LinuxEntries.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelin::hostile {
namespace {

class HostileWalk : public ::testing::TestWithParam<HostileKind> {};

TEST_P(HostileWalk, FinishesExaminesEveryListableEntryAndDetectsExactlyTheListedFiles) {
    HostileScan scan;
    Expectation expected;
    GetParam().build(TreeFolder(scan.root), TreePlan(expected));
    expectCompleteScan(scan.scan(), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileWalk, ::testing::ValuesIn(hostileKinds()),
                         [](const auto& named) { return named.param.name; });

TEST(HostileWalkUnprivileged, ExaminesWhatTheUserCanListAndNeverReadsWhatItCannot) {
    std::string why;
    const auto user = unprivilegedUser(why);
    if (!user) {
        GTEST_SKIP() << why;
    }
    HostileScan scan;
    ASSERT_EQ(::chmod(scan.tmp.path().c_str(), 0755), 0);
    Expectation asRoot;
    Expectation asUser;
    const TreeFolder top(scan.root);
    buildUnreadable(top.folder("Unreadable"), asRoot, asUser);
    for (const auto& kind : hostileKinds()) {
        if (kind.name == "LinksToDevices" || kind.name == "FifosNamedLikeExecutables") {
            kind.build(top.folder(kind.name), TreePlan(asRoot, asUser));
        }
    }

    {
        SCOPED_TRACE("as root");
        expectCompleteScan(scan.scan(), asRoot);
    }
    SCOPED_TRACE("as an unprivileged user");
    const auto outcome = ScanOutcome::decode(runAs(*user, [&] { return scan.scan().encode(); }));
    expectCompleteScan(outcome, asUser);
    // The regular file it cannot read was tried, and nothing came of it.
    const std::string secret = scan.root + "/Unreadable/locked/secret.exe";
    EXPECT_NE(std::find(outcome.opened.begin(), outcome.opened.end(), secret),
              outcome.opened.end());
    EXPECT_EQ(outcome.bytesRead.count(secret), 0u);
}

// A folder the user may list but not enter (0744), on a file system whose listings carry no
// entry types: nothing in it can even be asked what it is. Each entry is an unreadable entry
// with its reason, never a clean file, as root's scan finds the viruses in it.
TEST(HostileWalkUnprivileged, AnEntryWhoseTypeCannotBeLearnedIsUnreadableNeverClean) {
    std::string why;
    const auto user = unprivilegedUser(why);
    if (!user) {
        GTEST_SKIP() << why;
    }
    HostileScan scan;
    ASSERT_EQ(::chmod(scan.tmp.path().c_str(), 0755), 0);
    const TreeFolder top(scan.root);
    const auto nosearch = top.folder("nosearch");
    const auto virus = nosearch.file("virus.txt", VirusContent);
    const auto other = nosearch.file("other.txt", "clean");
    nosearch.folder("sub").file("virus.txt", VirusContent);
    top.setMode("nosearch", 0744);

    platform::listWithoutEntryTypes(true);
    const auto asRoot = scan.scan();
    const auto asUser = ScanOutcome::decode(runAs(*user, [&] { return scan.scan().encode(); }));
    platform::listWithoutEntryTypes(false);

    EXPECT_EQ(asRoot.rows, (std::vector<std::string>{nosearch / "sub/virus.txt", virus}));
    EXPECT_EQ(asUser.rows, std::vector<std::string>{});
    EXPECT_EQ(asUser.unreadable, (std::vector<std::string>{other, nosearch / "sub", virus}));
    EXPECT_NE(asUser.status.find("3 tidak dapat dibaca"), std::string::npos) << asUser.status;
}

// A tree that changes while it is scanned: just before the scanning pass lists a folder, or
// after it listed a file and before it opens it. The file that changes is moved aside out of
// the tree, and what takes its place is made.
struct ChangeCase {
    std::string name;
    std::function<void(const std::string& victim, const std::string& aside)> change;
    bool beforeListing; // else just before the file is opened
    bool counted;       // still listed by the scanning pass
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

void moveAside(const std::string& victim, const std::string& aside) {
    ASSERT_EQ(::rename(victim.c_str(), aside.c_str()), 0);
}

const std::vector<ChangeCase>& changeCases() {
    const auto deleted = [](const std::string& victim, const std::string& aside) {
        moveAside(victim, aside);
    };
    const auto link = [](const std::string& victim, const std::string& aside) {
        moveAside(victim, aside);
        ASSERT_EQ(::symlink(aside.c_str(), victim.c_str()), 0);
    };
    const auto fifo = [](const std::string& victim, const std::string& aside) {
        moveAside(victim, aside);
        ASSERT_EQ(::mkfifo(victim.c_str(), 0644), 0);
    };
    const auto folder = [](const std::string& victim, const std::string& aside) {
        moveAside(victim, aside);
        ASSERT_EQ(::mkdir(victim.c_str(), 0755), 0);
    };
    static const std::vector<ChangeCase> cases = {
        {"DeletedBeforeItsFolderIsListed", deleted, true, false},
        {"ReplacedByALinkBeforeItsFolderIsListed", link, true, true},
        {"DeletedAfterItWasListed", deleted, false, true},
        {"ReplacedByALinkAfterItWasListed", link, false, true},
        {"ReplacedByAFifoAfterItWasListed", fifo, false, true},
        {"ReplacedByAFolderAfterItWasListed", folder, false, true},
    };
    return cases;
}

class HostileWalkChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(HostileWalkChanges, AChangedFileIsHandledAsItIsWhenTheWalkMeetsIt) {
    const auto& c = GetParam();
    HostileScan scan;
    Expectation expected;
    const TreePlan plan(expected);
    const TreeFolder changing = TreeFolder(scan.root).folder("changing");
    plan.virus(changing, "a-before.txt");
    plan.patternVirus(changing, "z-after.exe");
    // The victim is a virus by both detectors, so that reading it in any form would show.
    const std::string victim = changing.file("m-victim.exe", patternVirusContent());
    const std::string aside = scan.tmp / "aside.exe";
    bool changed = false;
    const auto changeOnce = [&] {
        if (!changed) {
            changed = true;
            c.change(victim, aside);
        }
    };
    int listings = 0;
    if (c.beforeListing) {
        scan.files.beforeListing = [&](const std::string& folder) {
            if (folder == changing.path() + "/" && ++listings == 2) {
                changeOnce();
            }
        };
    } else {
        scan.files.beforeOpening = [&](const std::string& path) {
            if (path == victim) {
                changeOnce();
            }
        };
    }

    const auto outcome = scan.scan();

    ASSERT_TRUE(changed);
    EXPECT_EQ(outcome.status, completeStatus(2)) << "a changed file never stops a scan";
    EXPECT_EQ(outcome.total, "3");
    EXPECT_EQ(outcome.examined, c.counted ? "3" : "2");
    EXPECT_EQ(outcome.rows, expected.detectedPaths());
    EXPECT_EQ(outcome.bytesRead.count(victim), 0u);
    if (c.beforeListing) {
        EXPECT_EQ(std::count(outcome.opened.begin(), outcome.opened.end(), victim), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, HostileWalkChanges, ::testing::ValuesIn(changeCases()),
                         [](const auto& named) { return named.param.name; });

TEST(HostileWalkChanges, AFolderReplacedByALinkToItsParentIsNotEntered) {
    HostileScan scan;
    const TreeFolder changing = TreeFolder(scan.root).folder("changing");
    const std::string kept = changing.file("virus.txt", VirusContent);
    changing.folder("sub").file("virus.txt", VirusContent);
    const std::string sub = changing / "sub";
    bool changed = false;
    scan.files.beforeListing = [&](const std::string& folder) {
        // The scanning pass is about to list the folder: it has become a link to its parent.
        if (folder == sub + "/" &&
            std::count(scan.files.listed.begin(), scan.files.listed.end(), folder) == 2) {
            ASSERT_EQ(::rename(sub.c_str(), (sub + "-moved").c_str()), 0);
            ASSERT_EQ(::symlink("..", sub.c_str()), 0);
            changed = true;
        }
    };

    const auto outcome = scan.scan();

    ASSERT_TRUE(changed);
    EXPECT_EQ(outcome.status, completeStatus(1) + " 1 tidak dapat dibaca.");
    EXPECT_EQ(outcome.unreadable, std::vector<std::string>{sub + "/"});
    EXPECT_EQ(outcome.total, "2");
    EXPECT_EQ(outcome.examined, "1");
    EXPECT_EQ(outcome.rows, std::vector<std::string>{kept});
    EXPECT_EQ(std::count(scan.files.listed.begin(), scan.files.listed.end(), sub + "/"), 2);
    for (const auto& folder : scan.files.listed) {
        EXPECT_FALSE(folder.starts_with(sub + "/") && folder != sub + "/")
            << "walked through the link: " << folder;
    }
}

// After the scanning pass listed p/a, a folder on its way down is renamed within the tree and a
// link to a folder outside takes its name. Below it there a virus waits where the tree holds a
// clean file: the walk goes on opening each folder relative to the one it listed, so it reads
// the tree it listed, never the link's target.
struct SwapCase {
    std::string name;
    std::string swapped;      // below root
    std::string outsideVirus; // below the link's target
    std::string examined;     // the walk finds the renamed folder, or the link in its place
    std::string unreadable;   // below root: the folder the walk reports it could not enter
};

void PrintTo(const SwapCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileWalkSwaps : public ::testing::TestWithParam<SwapCase> {};

TEST_P(HostileWalkSwaps, AFolderSwappedForALinkAfterAListingNeverLeadsOutOfTheTree) {
    const auto& c = GetParam();
    HostileScan scan;
    const TreeFolder a = TreeFolder(scan.root).folder("p").folder("a");
    a.file("f.txt", "clean\n");
    a.folder("b").file("clean.txt", "clean\n");
    const std::string outside = scan.tmp.makeFolder("outside");
    const std::string virusOutside = scan.tmp.write("outside/" + c.outsideVirus, VirusContent);
    int listings = 0;
    scan.files.afterListing = [&](const std::string& folder) {
        if (folder == a.path() + "/" && ++listings == 2) {
            const std::string swapped = scan.root + "/" + c.swapped;
            ASSERT_EQ(::rename(swapped.c_str(), (swapped + "-moved").c_str()), 0);
            ASSERT_EQ(::symlink(outside.c_str(), swapped.c_str()), 0);
        }
    };

    const auto outcome = scan.scan();

    ASSERT_EQ(listings, 2);
    if (c.unreadable.empty()) {
        EXPECT_EQ(outcome.status, completeStatus(0));
        EXPECT_EQ(outcome.unreadable, std::vector<std::string>{});
    } else {
        EXPECT_EQ(outcome.status, completeStatus(0) + " 1 tidak dapat dibaca.");
        EXPECT_EQ(outcome.unreadable, std::vector<std::string>{scan.root + "/" + c.unreadable});
    }
    EXPECT_EQ(outcome.total, "2");
    EXPECT_EQ(outcome.examined, c.examined);
    EXPECT_EQ(outcome.rows, std::vector<std::string>{});
    for (const auto& path : outcome.opened) {
        EXPECT_FALSE(path.ends_with("virus.exe")) << "read through the link: " << shown(path);
    }
    EXPECT_EQ(testing::readFileBytes(virusOutside), VirusContent);
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, HostileWalkSwaps,
    ::testing::Values(SwapCase{"TheFolderAboveTheListedOne", "p", "a/b/virus.exe", "2", ""},
                      SwapCase{"TheListedFolder", "p/a", "b/virus.exe", "2", ""},
                      SwapCase{"ASubfolderOfTheListedFolder", "p/a/b", "virus.exe", "1", "p/a/b/"}),
    [](const auto& named) { return named.param.name; });

TEST(HostileWalkChanges, AFolderMovedOutWhileClosedIsNeverClimbedBackThroughItsNewParent) {
    // Two folders held open: below root/a, the walk keeps only its deepest folder open and
    // reopens each folder above from the one below it through "..", checking it is the same.
    HostileScan scan;
    scan.files.heldOpen = 2;
    const TreeFolder b = TreeFolder(scan.root).folder("a").folder("b");
    const TreeFolder c = b.folder("c");
    const TreeFolder d = c.folder("d");
    d.folder("e").file("f.txt", "clean\n");
    c.folder("x").file("clean.txt", "clean\n");
    b.folder("z").file("g.txt", "clean\n");
    const std::string inside = TreeFolder(scan.root).folder("y").file("virus.txt", VirusContent);
    // Where c goes, a virus waits where b's next subfolder would be; where its name then leads,
    // one waits where c's next subfolder would be.
    const std::string movedTo = scan.tmp.makeFolder("moved");
    scan.tmp.write("moved/z/virus.txt", VirusContent);
    const std::string linked = scan.tmp.makeFolder("linked");
    scan.tmp.write("linked/x/virus.txt", VirusContent);
    bool moved = false;
    int listings = 0;
    scan.files.afterListing = [&](const std::string& folder) {
        // The scanning pass has just listed d; b and c are closed.
        if (folder == d.path() + "/" && ++listings == 2) {
            ASSERT_EQ(::rename(c.path().c_str(), (movedTo + "/c").c_str()), 0);
            ASSERT_EQ(::symlink(linked.c_str(), c.path().c_str()), 0);
            moved = true;
        }
    };

    const auto outcome = scan.scan();

    ASSERT_TRUE(moved);
    // The rest of b went unread, and the scan says so.
    EXPECT_EQ(outcome.status, completeStatus(1) + " 1 tidak dapat dibaca.");
    EXPECT_EQ(outcome.unreadable, std::vector<std::string>{b.path() + "/"});
    EXPECT_EQ(outcome.rows, std::vector<std::string>{inside});
    // c itself is the folder the walk was in: its other subfolder is still walked, where c is
    // now. Above it, ".." is no longer b: the rest of b is left, and the walk goes on at a.
    EXPECT_EQ(outcome.opened,
              (std::vector<std::string>{d.path() + "/e/f.txt", c.path() + "/x/clean.txt", inside}));
    EXPECT_EQ(outcome.total, "4");
    EXPECT_EQ(outcome.examined, "3");
}

} // namespace
} // namespace trelin::hostile
