// trelin-scan over archives: a member found is a row naming the archive and the member, the
// quarantine takes the archive, and an archive it could not read to its end is an unreadable
// entry that keeps the scan from being called clean.

#include "ScanRun.h"
#include "support/Eicar.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using trelin::testing::linesOf;
using trelin::testing::RunOptions;
using trelin::testing::runScan;
using trelin::testing::TempDir;

class TrelinScanArchives : public ::testing::Test {
protected:
    void SetUp() override {
        const auto eicar = dir.write("member/eicar.com", trelin::testing::Eicar);
        archive = dir / "scan/tugas.zip";
        dir.makeFolder("scan");
        const std::string command =
            "python3 -c 'import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], \"w\")\n"
            "z.write(sys.argv[2], \"soal/eicar.com\")\nz.close()' '" +
            archive + "' '" + eicar + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        options.environment = {{"HOME", dir.path()}};
    }

    TempDir dir;
    std::string archive;
    RunOptions options;
};

TEST_F(TrelinScanArchives, AMemberIsARowAndTheQuarantineTakesTheArchive) {
    const auto run = runScan({"--karantina", dir / "scan"}, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_THAT(linesOf(run.out),
                Contains("EICAR-Test-File\t" + archive + "//soal/eicar.com\t68\tdi dalam arsip"));
    EXPECT_THAT(run.out, HasSubstr("1 arsip ikut dipindahkan."));
    EXPECT_FALSE(std::filesystem::exists(archive));
    EXPECT_TRUE(std::filesystem::exists(dir / "Karantina/tugas.zip_vir"));
}

TEST_F(TrelinScanArchives, AnArchiveCutShortIsUnreadableAndTheScanNotClean) {
    const auto bytes = trelin::testing::readFileBytes(archive);
    dir.write("scan/tugas.zip", bytes.substr(0, 60));
    const auto run = runScan({dir / "scan"}, options);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "trelin-scan: " + archive + ": tidak dapat dibaca, arsip rusak\n");
    EXPECT_THAT(run.out, HasSubstr("1 tidak dapat dibaca."));
}

} // namespace
