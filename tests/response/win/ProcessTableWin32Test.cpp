// The process table over the real Windows process service, with running programs.

#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32ProcessService.h"
#include "response/ProcessTable.h"
#include "support/TempDir.h"
#include "support/win/WinChild.h"

#include <filesystem>
#include <gtest/gtest.h>

using trelin::platform::Win32FileSystem;
using trelin::platform::Win32ProcessService;
using trelin::testing::copyOfSleeper;
using trelin::testing::nativePath;
using trelin::testing::TempDir;
using trelin::testing::WinChild;

namespace {

TEST(ProcessTableWin32, StopsEveryInstanceOfTheFileAndNoOtherEveryInstanceOfTheFileAndNoOther) {
    TempDir dir;
    const std::string virus = copyOfSleeper(dir, "scan/virus.exe");
    // A separate copy with the same file name in another folder. It has to survive, which shows
    // that the name alone does not make a match.
    const std::string sameName = copyOfSleeper(dir, "elsewhere/virus.exe");
    WinChild first(virus);
    WinChild second(virus);
    WinChild bystander(sameName);
    // The table can only find a program that the system already lists under this path, so each
    // child is awaited before anything is stopped.
    ASSERT_TRUE(first.waitUntilListed(virus));
    ASSERT_TRUE(second.waitUntilListed(virus));
    ASSERT_TRUE(bystander.waitUntilListed(sameName));

    Win32ProcessService service;
    trelin::response::ProcessTable table(service);
    // Letter case counts: only the exact path stops the program.
    std::string otherCase = virus;
    // The last 9 characters are "virus.exe". This call comes before the real one because it needs
    // the programs still running to prove anything.
    otherCase.replace(otherCase.size() - 9, 9, "VIRUS.EXE");
    table.stopProgramsRunning(otherCase, {});
    EXPECT_TRUE(first.running());

    // With an empty stamp there is no file identity to compare, so the path has to decide.
    table.stopProgramsRunning(virus, {});
    EXPECT_EQ(first.exitCode(), 0u);
    EXPECT_EQ(second.exitCode(), 0u);
    EXPECT_TRUE(bystander.running());
}

TEST(ProcessTableWin32, StopsTheFileStartedThroughAHardLinkByItsIdentity) {
    TempDir dir;
    const std::string virus = copyOfSleeper(dir, "scan/virus.exe");
    const std::string link = dir / "other.exe";
    // Both names now belong to one file. The program is listed as other.exe, so comparing paths
    // with virus.exe would miss it.
    std::filesystem::create_hard_link(nativePath(virus), nativePath(link));
    const std::string sameName = copyOfSleeper(dir, "elsewhere/virus.exe");
    WinChild throughLink(link);
    WinChild bystander(sameName);
    ASSERT_TRUE(throughLink.waitUntilListed(link));
    ASSERT_TRUE(bystander.waitUntilListed(sameName));

    // The stamp carries the identity that both names share. The bystander has the same contents
    // and name but is a file of its own.
    const auto stamp = Win32FileSystem().stampFollowingLinks(virus);
    ASSERT_TRUE(stamp.has_value());
    Win32ProcessService service;
    trelin::response::ProcessTable table(service);
    table.stopProgramsRunning(virus, *stamp);
    EXPECT_EQ(throughLink.exitCode(), 0u) << "terminated, not ended by itself";
    EXPECT_TRUE(bystander.running());
}

} // namespace
