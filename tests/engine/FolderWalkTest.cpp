#include "EngineHarness.h"
#include "engine/StatusText.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::enginetest {
namespace {

std::string infected() {
    return contentWith(virusRow(1).pattern, 64);
}

class EngineFolderWalk : public ::testing::Test, protected ScanHarness {};

TEST_F(EngineFolderWalk, VisitsAFoldersOwnFilesFirstThenItsSubfoldersInByteOrder) {
    // Relative paths in the order the walk must meet them. Hidden entries are visited; names
    // sort by their bytes ("Z" before "a"); the file "m.txt" comes before the folder "c".
    const std::vector<std::string> order = {
        ".hidden", "Z.txt", "a.txt", "m.txt", ".hid/h.txt", "c/c1.txt", "c/deep/d.txt", "k/k.txt",
    };
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        write(*it, "content of " + *it);
    }
    scan();

    std::vector<std::string> expectedOpened;
    std::vector<std::string> expectedStatus;
    for (const auto& relative : order) {
        const std::string full = under(relative);
        expectedOpened.push_back(full);
        const auto slash = full.find_last_of(platform::PathSeparator);
        expectedStatus.push_back(engine::statusText(
            full.substr(0, slash + 1), full.substr(slash + 1), platform::PathSeparator));
    }
    EXPECT_EQ(files.opened, expectedOpened);
    // One status line per examined file, then the outcome.
    expectedStatus.push_back("Pemeriksaan selesai, tak ada virus ditemukan.");
    EXPECT_EQ(view.statusCaptions, expectedStatus);
    EXPECT_EQ(caption(Control::TotalCount), "8");
    EXPECT_EQ(caption(Control::ExaminedCount), "8");
}

TEST_F(EngineFolderWalk, ChosenFolderWithATrailingSeparatorGetsNoSecondOne) {
    const std::string file = write("s/a.exe", contentWith(virusRow(1).pattern, 64));
    scan(withSeparator(root));

    EXPECT_EQ(summary.folder, withSeparator(root));
    EXPECT_EQ(rowPaths(), std::vector<std::string>{file});
    EXPECT_EQ(files.opened, std::vector<std::string>{file});
}

TEST_F(EngineFolderWalk, SubfolderThatVanishedBetweenThePassesIsPassedOver) {
    write("a/1.txt", "1");
    write("b/2.txt", "2");
    write("c/3.exe", contentWith(virusRow(1).pattern, 64));
    bool removed = false;
    files.beforeListing = [&](const std::string& folder) {
        // The scanning pass lists the root a second time.
        if (folder == withSeparator(root) &&
            std::count(files.listed.begin(), files.listed.end(), folder) == 2) {
            std::filesystem::remove_all(under("b"));
            removed = true;
        }
    };
    scan();

    ASSERT_TRUE(removed);
    EXPECT_EQ(files.opened, (std::vector<std::string>{under("a/1.txt"), under("c/3.exe")}));
    EXPECT_EQ(rowPaths(), std::vector<std::string>{under("c/3.exe")});
    EXPECT_EQ(caption(Control::TotalCount), "3");
    EXPECT_EQ(caption(Control::ExaminedCount), "2");
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, 1 virus ditemukan.");
}

TEST_F(EngineFolderWalk, ShowsTheRoundedPercentageAfterEveryExaminedFile) {
    struct Layout {
        std::vector<std::string> files;
        std::vector<int> progress; // from the reset at the start
    };
    const std::vector<Layout> layouts = {
        {{"a", "b", "c"}, {0, 33, 67, 100}},
        // Spread over folders: the count runs over the whole tree.
        {{"a", "s/b", "s/c", "s/t/d", "s/t/e", "u/f", "u/g", "v/h"},
         {0, 12, 25, 38, 50, 62, 75, 88, 100}},
    };
    for (const auto& layout : layouts) {
        ScanHarness harness;
        for (const auto& name : layout.files) {
            harness.write(name, "x");
        }
        harness.scan();
        std::vector<std::string> captions;
        for (const int value : layout.progress) {
            captions.push_back(std::to_string(value) + " % Complete...");
        }
        EXPECT_EQ(harness.view.progressValues, layout.progress) << layout.files.size() << " files";
        EXPECT_EQ(harness.view.percentCaptions, captions) << layout.files.size() << " files";
    }
}

#ifdef _WIN32
TEST_F(EngineFolderWalk, QuarantineFolderIsCountedAndExaminedButNeverDetected) {
    // Windows names do not tell letter case apart: KARANTINA is the quarantine folder too.
    quarantine = under("Karantina");
    write("KARANTINA/q.exe", infected());
    write("KARANTINA/deeper/q2.exe", infected());
    write("Karantina2/r.exe", infected());
    write("t.exe", infected());
    scan();

    EXPECT_EQ(rowPaths(), (std::vector<std::string>{under("t.exe"), under("Karantina2/r.exe")}));
    EXPECT_EQ(caption(Control::TotalCount), "4");
    EXPECT_EQ(caption(Control::ExaminedCount), "4");
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, 2 virus ditemukan.");
}
#else
TEST_F(EngineFolderWalk, QuarantineFolderIsCountedAndExaminedButNeverDetected) {
    quarantine = under("Karantina");
    write("Karantina/q.exe", infected());
    write("Karantina/deeper/q2.exe", infected());
    write("Karantina2/r.exe", infected());
    write("karantina/s.exe", infected());
    write("t.exe", infected());
    scan();

    EXPECT_EQ(rowPaths(), (std::vector<std::string>{under("t.exe"), under("Karantina2/r.exe"),
                                                    under("karantina/s.exe")}));
    EXPECT_EQ(caption(Control::TotalCount), "5");
    EXPECT_EQ(caption(Control::ExaminedCount), "5");
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, 3 virus ditemukan.");
}
#endif

#ifndef _WIN32 // owners and links of POSIX
// The quarantine's contents are skipped only when it is the folder the actions would take as
// the quarantine: a Karantina of another user (root run with another user's HOME) is refused
// as the quarantine, so the walk scans it like any other folder.
TEST(EngineQuarantineIdentity, OnlyTheAcceptedQuarantineIsSkipped) {
    struct Case {
        const char* what;
        bool othersFolder;
        bool skipped;
    };
    const Case cases[] = {
        {"the user's own quarantine", false, true},
        {"another user's folder of that name", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.othersFolder && ::geteuid() != 0) {
            GTEST_SKIP() << "a folder of another user needs root to make";
        }
        ScanHarness harness;
        harness.quarantine = harness.under("Karantina");
        const auto hidden = harness.write("Karantina/q.exe", infected());
        harness.write("t.exe", infected());
        if (c.othersFolder) {
            ASSERT_EQ(::chown(harness.quarantine.c_str(), 65534, 65534), 0);
        }
        harness.scan();

        auto expected = std::vector<std::string>{harness.under("t.exe")};
        if (!c.skipped) {
            expected.push_back(hidden);
        }
        EXPECT_EQ(harness.rowPaths(), expected);
        EXPECT_EQ(harness.caption(Control::ExaminedCount), "2");
    }
}
#endif

TEST_F(EngineFolderWalk, QuarantineNamedWithATrailingSeparatorIsSkippedToo) {
    quarantine = under("Karantina/");
    write("Karantina/q.exe", infected());
    write("Karantina2/r.exe", infected());
    scan();

    EXPECT_EQ(rowPaths(), std::vector<std::string>{under("Karantina2/r.exe")});
    EXPECT_EQ(caption(Control::ExaminedCount), "2");
}

#ifndef _WIN32 // FIFOs and POSIX links; the Windows platform tests cover junctions
TEST_F(EngineFolderWalk, LinksAndFifosAreCountedAndExaminedButNeverOpenedOrFollowed) {
    const std::string real = write("real.exe", infected());
    std::filesystem::create_symlink(real, under("zlink.exe"));
    ASSERT_EQ(::mkfifo((under("pipe.exe")).c_str(), 0600), 0);
    tmp.write("outside/far.exe", infected());
    std::filesystem::create_directory_symlink(tmp / "outside", under("dirlink"));
    // Every empty or unreadable file would be looked up under "0".
    listInDatabase({{"0", "w32.Kosong"}});
    scan();

    EXPECT_EQ(rowPaths(), std::vector<std::string>{real});
    EXPECT_EQ(files.opened, std::vector<std::string>{real});
    EXPECT_EQ(files.listed, (std::vector<std::string>{withSeparator(root), withSeparator(root)}));
    EXPECT_EQ(caption(Control::TotalCount), "4");
    EXPECT_EQ(caption(Control::ExaminedCount), "4");
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, 1 virus ditemukan.");
}
#endif

TEST_F(EngineFolderWalk, SizeLimitsDecideWhichDetectorsSeeAFile) {
    const std::string pattern = virusRow(1).pattern;
    struct SizeCase {
        std::string name;
        std::uint64_t length;
        bool withPattern;
        bool crcListed;
        std::string expectedVirus; // empty: no row
        std::string expectedRemark;
    };
    const std::vector<SizeCase> cases = {
        {"big.exe", 5'000'000, true, true, "", ""},
        {"limit.exe", 4'096'000, true, true, "", ""},
        {"under.exe", 4'095'999, true, true, "w32.service.exe", "File Terinfeksi"},
        {"mid.exe", 1'000'000, true, true, "w32.service.exe", "File Terinfeksi"},
        {"plain.exe", 1'000'000, false, true, "", ""},
        {"doc.txt", 700'000, true, true, "crc of doc.txt", ""},
        {"edge.txt", 768'000, false, true, "", ""},
        {"below.txt", 767'999, false, true, "crc of below.txt", ""},
    };
    std::vector<DatabaseEntry> entries;
    for (const auto& c : cases) {
        const std::string path =
            tmp.writeSparse(c.name + "/" + c.name, c.length, c.withPattern ? pattern : "head");
        if (c.crcListed) {
            entries.push_back({keyOf(testing::readFileBytes(path)), "crc of " + c.name});
        }
    }
    listInDatabase(entries);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scan(tmp / c.name);
        EXPECT_EQ(caption(Control::ExaminedCount), "1");
        if (c.expectedVirus.empty()) {
            EXPECT_TRUE(view.rows.empty());
            continue;
        }
        ASSERT_EQ(view.rows.size(), 1u);
        EXPECT_EQ(view.rows[0].virusName, c.expectedVirus);
        EXPECT_EQ(view.rows[0].path, tmp / (c.name + "/" + c.name));
        EXPECT_EQ(view.rows[0].size, c.length);
        EXPECT_EQ(view.rows[0].remark, c.expectedRemark);
    }
}

TEST_F(EngineFolderWalk, FilesOfFourGibibytesAndTwoBytesAreNotTakenForTwoByteFiles) {
    // Their lengths cut to 32 bits would read 2. The first two bytes of the one are a listed
    // two-byte file; the other begins with a virus pattern.
    const std::uint64_t length = (std::uint64_t{1} << 32) + 2;
    write("small.txt", "ob");
    tmp.writeSparse("scan/huge.txt", length, "ob");
    tmp.writeSparse("scan/huge.exe", length, virusRow(1).pattern);
    listInDatabase({{keyOf("ob"), "w32.TwoBytes"}});
    scan();

    EXPECT_EQ(rowPaths(), std::vector<std::string>{under("small.txt")});
    EXPECT_EQ(caption(Control::ExaminedCount), "3");
}

} // namespace
} // namespace trelin::enginetest
