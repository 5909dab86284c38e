// trelin-scan's quarantine commands run as a real process: list, restore and delete for good.

#include "ScanRun.h"
#include "support/Eicar.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using trelin::testing::linesOf;
using trelin::testing::readFileBytes;
using trelin::testing::RunOptions;
using trelin::testing::RunResult;
using trelin::testing::runScan;
using trelin::testing::TempDir;

namespace {

using trelin::testing::Eicar;

class TrelinScanQuarantine : public ::testing::Test {
protected:
    TrelinScanQuarantine() { options.environment = {{"HOME", dir.makeFolder("home")}}; }

    RunResult run(const std::vector<std::string>& arguments) { return runScan(arguments, options); }

    // Quarantines the files below scan/ as a scan with --karantina does.
    void quarantineTree() {
        const auto scan = run({"--karantina", dir / "scan"});
        ASSERT_EQ(scan.exitCode, 1) << scan.err;
    }

    std::string quarantine() const { return dir / "home/Karantina"; }

    TempDir dir;
    RunOptions options;
};

TEST_F(TrelinScanQuarantine, ListsRestoresAndDeletesByName) {
    const auto first = dir.write("scan/a/eicar.com", Eicar);
    const auto second = dir.write("scan/b/eicar.com", Eicar);
    const auto tabbed = dir.write("scan/c/tab\there.com", Eicar);
    ASSERT_EQ(::chmod(first.c_str(), 0751), 0);
    quarantineTree();

    const auto listing = run({"--daftar-karantina"});
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    const std::string time = "\t[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z";
    // Rows are acted on from the last: c first, then b, then a.
    EXPECT_THAT(
        linesOf(listing.out),
        ElementsAre(MatchesRegex("eicar\\.com\\.1_vir\t" + first + "\tEICAR-Test-File\t68" + time),
                    MatchesRegex("eicar\\.com_vir\t" + second + "\tEICAR-Test-File\t68" + time),
                    MatchesRegex("tab\\\\there\\.com_vir\t" + dir / "scan/c/tab\\\\there.com" +
                                 "\tEICAR-Test-File\t68" + time)));

    auto restored = run({"--pulihkan", "eicar.com.1_vir", "tab\there.com_vir"});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(linesOf(restored.out).size(), 2u) << restored.out;
    EXPECT_EQ(readFileBytes(first), Eicar);
    EXPECT_EQ(trelin::testing::fileMode(first), 0751u);
    EXPECT_EQ(readFileBytes(tabbed), Eicar);

    const auto purged = run({"--musnahkan", "eicar.com_vir"});
    EXPECT_EQ(purged.exitCode, 0) << purged.err;
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(fs::exists(quarantine() + "/eicar.com_vir"));
    EXPECT_EQ(run({"--daftar-karantina"}).out, "");
}

TEST_F(TrelinScanQuarantine, AnUnknownNameIsABadArgumentAndNothingIsDone) {
    dir.write("scan/eicar.com", Eicar);
    quarantineTree();
    for (const char* command : {"--pulihkan", "--musnahkan"}) {
        const auto result = run({command, "eicar.com_vir", "nosuch_vir"});
        EXPECT_EQ(result.exitCode, 2) << command;
        EXPECT_THAT(linesOf(result.err),
                    ElementsAre("trelin-scan: nosuch_vir: tidak ada di karantina"));
        EXPECT_TRUE(fs::exists(quarantine() + "/eicar.com_vir")) << command;
    }
}

TEST_F(TrelinScanQuarantine, AFileOfUnknownOriginGoesOnlyWhereTheUserSays) {
    const auto earlier = dir.write("home/Karantina/old.exe_vir", "from an earlier version");
    ::chmod((dir / "home/Karantina").c_str(), 0700);
    EXPECT_THAT(linesOf(run({"--daftar-karantina"}).out), ElementsAre("old.exe_vir\t\t\t23\t"));

    const auto refused = run({"--pulihkan", "old.exe_vir"});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_THAT(refused.err, HasSubstr("asal tidak diketahui"));
    EXPECT_TRUE(fs::exists(earlier));

    const auto restored = run({"--pulihkan", "old.exe_vir", "--ke", dir / "back"});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(readFileBytes(dir / "back/old.exe"), "from an earlier version");
}

TEST_F(TrelinScanQuarantine, CommandsThatDoNotGoTogetherAreBadArguments) {
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--daftar-karantina", dir / "scan"},
                                               {"--daftar-karantina", "--pulihkan", "x_vir"},
                                               {"--pulihkan", "x_vir", "--musnahkan", "y_vir"},
                                               {"--musnahkan", "x_vir", "--ke", dir / "back"},
                                               {"--karantina", "--daftar-karantina"},
                                               {"--pulihkan"}}) {
        const auto result = run(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.front() << " " << arguments.back();
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(linesOf(result.err).size(), 1u) << result.err;
    }
}

} // namespace
