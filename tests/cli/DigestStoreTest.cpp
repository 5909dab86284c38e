// The digest store as trelin-scan uses it, run as the real program with XDG_CACHE_HOME in the
// test's folder: a second scan of an unchanged tree opens none of its files and says what the
// first said; --baca-ulang reads every file; a changed database is looked up without reading; a
// refused folder or a damaged store is one line on stderr, and the scan goes on.

#include "ScanRun.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using trelin::testing::RunOptions;
using trelin::testing::runScan;
using trelin::testing::TempDir;

namespace {

const std::string Eicar = R"(X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*)";

bool haveStrace() {
    return std::system("command -v strace >/dev/null 2>&1") == 0;
}

class DigestStoreCli : public ::testing::Test {
protected:
    DigestStoreCli() {
        dir.write("tree/a/eicar.com", Eicar);
        dir.write("tree/a/bersih.exe", std::string(3000, 'b'));
        dir.write("tree/b/catatan.txt", "sebuah catatan");
        dir.write("tree/b/ganti.exe", std::string(200, 'x'));
        database = dir.write("Trelin.db", "6851CF3C:Eicar\r\nSelesai:Selesai\r\n");
        options.environment = {{"XDG_CACHE_HOME", dir / "cache"}};
        // Only change times older than a scan's start are kept.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    }

    // Runs trelin-scan over the tree; with `traced`, under strace, and `opened` gets the tree's
    // files the program opened.
    trelin::testing::RunResult scan(std::vector<std::string> extra = {},
                                    std::vector<std::string>* opened = nullptr) {
        std::vector<std::string> arguments = {"--database", database};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(dir / "tree");
        if (opened == nullptr) {
            return runScan(arguments, options);
        }
        RunOptions traced = options;
        traced.program = "/usr/bin/env";
        const std::string log = dir / "strace.log";
        std::vector<std::string> command = {
            "strace", "-f", "-qq", "-e", "trace=openat", "-o", log, trelin::testing::scannerPath()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        auto result = runScan(command, traced);
        opened->clear();
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            for (const char* name : {"eicar.com", "bersih.exe", "catatan.txt", "ganti.exe"}) {
                if (line.find(std::string("\"") + name + "\"") != std::string::npos &&
                    line.find("= -1") == std::string::npos) {
                    opened->push_back(name);
                }
            }
        }
        return result;
    }

    TempDir dir;
    std::string database;
    RunOptions options;
};

TEST_F(DigestStoreCli, ASecondScanOpensNoFileAndSaysWhatTheFirstSaid) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed";
    }
    std::vector<std::string> opened;
    const auto first = scan({}, &opened);
    EXPECT_EQ(first.exitCode, 1) << first.err;
    EXPECT_EQ(opened.size(), 4U);
    EXPECT_TRUE(fs::exists(dir / "cache/trelin/Sidik-File.dat"));

    const auto second = scan({}, &opened);
    EXPECT_EQ(second.exitCode, 1) << second.err;
    EXPECT_THAT(opened, IsEmpty());
    EXPECT_EQ(second.out.substr(0, second.out.find("Elapsed")),
              first.out.substr(0, first.out.find("Elapsed")));

    const auto again = scan({"--baca-ulang"}, &opened);
    EXPECT_EQ(again.exitCode, 1) << again.err;
    EXPECT_EQ(opened.size(), 4U);
    EXPECT_EQ(again.out.substr(0, again.out.find("Elapsed")),
              first.out.substr(0, first.out.find("Elapsed")));
}

TEST_F(DigestStoreCli, AChangedFileIsReadAgainEvenWithItsTimesPutBack) {
    ASSERT_EQ(scan().exitCode, 1);
    const std::string changed = dir / "tree/b/ganti.exe";
    const auto modified = fs::last_write_time(changed);
    {
        std::fstream file(changed, std::ios::in | std::ios::out | std::ios::binary);
        file.write(Eicar.data(), static_cast<std::streamsize>(Eicar.size()));
    }
    fs::last_write_time(changed, modified);
    dir.write("Trelin.db",
              "6851CF3C:Eicar\r\nSelesai:Selesai\r\n"); // the same database, written again

    std::vector<std::string> opened;
    const auto second = haveStrace() ? scan({}, &opened) : scan();
    const auto full = scan({"--baca-ulang"});
    EXPECT_EQ(second.exitCode, full.exitCode) << second.err;
    EXPECT_EQ(second.out.substr(0, second.out.find("Elapsed")),
              full.out.substr(0, full.out.find("Elapsed")));
    if (haveStrace()) {
        EXPECT_EQ(opened, std::vector<std::string>{"ganti.exe"});
    }
}

// The database in use changed (an update, or another file named): every stored checksum is
// looked up in it, and a file it lists now is found without being opened.
TEST_F(DigestStoreCli, ANewDatabaseFindsAFileWithoutOpeningIt) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed";
    }
    ASSERT_EQ(scan().exitCode, 1);
    // The CRC-32 of 200 bytes of 'x', as the database writes it.
    dir.write("Trelin.db", "6851CF3C:Eicar\r\n7ECB6BA6:Virus.Baru\r\nSelesai:Selesai\r\n");
    const auto listed = scan({"--baca-ulang"});
    std::vector<std::string> opened;
    const auto updated = scan({}, &opened);
    EXPECT_THAT(opened, IsEmpty());
    EXPECT_THAT(updated.out, HasSubstr("Virus.Baru"));
    EXPECT_EQ(updated.out.substr(0, updated.out.find("Elapsed")),
              listed.out.substr(0, listed.out.find("Elapsed")));
}

TEST_F(DigestStoreCli, ARefusedFolderIsOneWarningAndEveryFileIsRead) {
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "cache");
    fs::create_directory_symlink(dir / "elsewhere", dir / "cache/trelin");
    const auto result = scan();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "trelin-scan: Folder sidik file '" + (dir / "cache/trelin") +
                              "/' adalah link, bukan folder; setiap file dibaca.\n");
    EXPECT_THAT(result.out, HasSubstr("eicar.com"));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST_F(DigestStoreCli, ADamagedStoreIsSetAsideWithOneWarning) {
    dir.write("cache/trelin/Sidik-File.dat", "TRLNDGST and nothing a store holds");
    fs::permissions(dir / "cache/trelin", fs::perms::owner_all);
    const auto result = scan();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "trelin-scan: Sidik file '" + (dir / "cache/trelin/Sidik-File.dat") +
                              "' rusak; disisihkan sebagai Sidik-File.rusak dan dibuat baru.\n");
    EXPECT_TRUE(fs::exists(dir / "cache/trelin/Sidik-File.rusak"));
    EXPECT_THAT(result.out, HasSubstr("eicar.com"));
}

} // namespace
