#include "platform/linux/LinuxFileSystem.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using trelin::platform::Change;
using trelin::testing::fileMode;
using trelin::testing::pathExists;
using trelin::testing::readFileBytes;
using trelin::testing::TempDir;

namespace {

class FileChangesTest : public ::testing::Test {
protected:
    TempDir dir;
    trelin::platform::LinuxFileSystem files;
};

TEST_F(FileChangesTest, MoveNeverReplacesAnExistingFile) {
    const auto source = dir.write("from.exe", "virus");
    const auto taken = dir.write("to_vir", "already here");
    EXPECT_EQ(files.moveFile(source, taken, 0600), Change::Exists);
    EXPECT_EQ(readFileBytes(source), "virus");
    EXPECT_EQ(readFileBytes(taken), "already here");
}

TEST_F(FileChangesTest, MoveReportsAMissingSource) {
    EXPECT_EQ(files.moveFile(dir / "none", dir / "none_vir", 0600), Change::Missing);
    EXPECT_EQ(files.deleteFile(dir / "none"), Change::Missing);
}

TEST_F(FileChangesTest, MovedFileGetsTheGivenModeAndKeepsItsBytes) {
    const std::string content("\0\x01\xff binary", 10);
    const auto source = dir.write("tool.exe", content);
    ::chmod(source.c_str(), 0755);
    EXPECT_EQ(files.moveFile(source, dir / "tool.exe_vir", 0600), Change::Done);
    EXPECT_EQ(readFileBytes(dir / "tool.exe_vir"), content);
    EXPECT_EQ(fileMode(dir / "tool.exe_vir"), 0600u);
    EXPECT_FALSE(fs::exists(source));
}

TEST_F(FileChangesTest, ResetAttributesTouchesRegularFilesOnlyAndNeverFollowsALink) {
    const auto readOnly = dir.write("locked", "x");
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_TRUE(files.resetAttributes(readOnly));
    EXPECT_EQ(fileMode(readOnly), 0644u);

    const auto target = dir.write("target", "y");
    ::chmod(target.c_str(), 0400);
    fs::create_symlink(target, dir / "link");
    EXPECT_FALSE(files.resetAttributes(dir / "link"));
    EXPECT_EQ(fileMode(target), 0400u);

    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0400), 0);
    EXPECT_FALSE(files.resetAttributes(dir / "fifo"));
    EXPECT_EQ(fileMode(dir / "fifo"), 0400u);
}

TEST_F(FileChangesTest, DeleteRemovesALinkNotItsTarget) {
    const auto target = dir.write("target", "keep me");
    fs::create_symlink(target, dir / "link");
    EXPECT_EQ(files.deleteFile(dir / "link"), Change::Done);
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(readFileBytes(target), "keep me");
    EXPECT_EQ(files.deleteFile(dir.makeFolder("folder")), Change::Failed);
}

TEST_F(FileChangesTest, AFolderSwappedForALinkAfterTheScanSendsNoChangeElsewhere) {
    // The scan listed scan/sub/virus.exe; then scan/sub became a link to a folder holding a
    // file of the same name, which no change may touch.
    dir.write("scan/sub/virus.exe", "virus");
    const auto victim = dir.write("precious/virus.exe", "precious");
    dir.write("precious/keep.txt", "keep");
    ::chmod(victim.c_str(), 0400);
    fs::rename(dir / "scan/sub", dir / "moved");
    fs::create_directory_symlink(dir / "precious", dir / "scan/sub");
    const std::string through = dir / "scan/sub/virus.exe";

    EXPECT_EQ(files.deleteFile(through), Change::Failed);
    EXPECT_EQ(files.moveFile(through, dir / "virus.exe_vir", 0600), Change::Failed);
    EXPECT_FALSE(files.resetAttributes(through));
    EXPECT_EQ(files.makeFolder(dir / "scan/sub/Karantina", 0700), Change::Failed);
    EXPECT_EQ(files.moveFile(dir / "moved/virus.exe", dir / "scan/sub/keep.txt_vir", 0600),
              Change::Failed)
        << "nor may a destination lead through the link";

    EXPECT_EQ(readFileBytes(victim), "precious");
    EXPECT_EQ(fileMode(victim) & 0777, 0400u);
    EXPECT_FALSE(pathExists(dir / "virus.exe_vir"));
    EXPECT_FALSE(pathExists(dir / "precious/Karantina"));
    EXPECT_FALSE(pathExists(dir / "precious/keep.txt_vir"));
    EXPECT_EQ(readFileBytes(dir / "moved/virus.exe"), "virus");

    // Without the link the same paths work as before.
    fs::remove(dir / "scan/sub");
    fs::rename(dir / "moved", dir / "scan/sub");
    EXPECT_EQ(files.deleteFile(through), Change::Done);
}

TEST_F(FileChangesTest, MakeFolderSetsItsModeAndReportsOneAlreadyThere) {
    const auto folder = dir / "Karantina";
    const auto mask = ::umask(0);
    EXPECT_EQ(files.makeFolder(folder, 0700), Change::Done);
    ::umask(mask);
    EXPECT_EQ(fileMode(folder), 0700u);
    EXPECT_EQ(files.makeFolder(folder, 0700), Change::Exists);
    EXPECT_EQ(files.makeFolder(dir / "no/such/parent", 0700), Change::Failed);
}

} // namespace
