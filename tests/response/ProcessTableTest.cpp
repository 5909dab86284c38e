// The process table over real children running copies of sleep, and over a scripted process
// list for what a real machine cannot be made to show.

#include "response/ProcessTable.h"

#include "platform/linux/LinuxProcessService.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using trelin::platform::ProcessId;
using trelin::response::ProcessTable;
using trelin::testing::ChildProcess;
using trelin::testing::copyOfSleep;
using trelin::testing::killedBy;
using trelin::testing::TempDir;

namespace {

ProcessId idOf(pid_t pid) {
    return static_cast<ProcessId>(pid);
}

// Two instances of "virus.exe" and one of a file of the same name in another folder.
class ProcessTableWithChildren : public ::testing::Test {
protected:
    TempDir dir;
    const std::string virus = copyOfSleep(dir, "scan/virus.exe");
    const std::string sameName = copyOfSleep(dir, "elsewhere/virus.exe");
    ChildProcess first{virus, "60"};
    ChildProcess second{virus, "60"};
    ChildProcess bystander{sameName, "60"};
    trelin::platform::LinuxProcessService service;
    ProcessTable table{service};

    void SetUp() override {
        ASSERT_TRUE(first.waitUntilRunning(virus));
        ASSERT_TRUE(second.waitUntilRunning(virus));
        ASSERT_TRUE(bystander.waitUntilRunning(sameName));
    }

    std::string pathInTable(pid_t pid) const {
        const auto& ids = table.ProcessIds();
        const auto at = std::find(ids.begin(), ids.end(), idOf(pid));
        if (at == ids.end()) {
            return "<not in the table>";
        }
        return table.ProcessPaths()[static_cast<std::size_t>(at - ids.begin())];
    }
};

TEST_F(ProcessTableWithChildren, SnapshotListsEveryProcessWithItsExecutable) {
    table.SnapshotProcesses();
    EXPECT_EQ(table.ProcessCount(), table.ProcessIds().size());
    EXPECT_EQ(table.ProcessPaths().size(), table.ProcessIds().size());
    EXPECT_EQ(pathInTable(first.pid()), virus);
    EXPECT_EQ(pathInTable(second.pid()), virus);
    EXPECT_EQ(pathInTable(bystander.pid()), sameName);
    EXPECT_EQ(pathInTable(::getpid()), fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(table.PathByPID(idOf(first.pid())), virus);
}

TEST_F(ProcessTableWithChildren, KillTerminatesEveryInstanceOfThatFileOnly) {
    table.SnapshotProcesses();
    table.KillProcessByPath(virus);
    EXPECT_EQ(killedBy(first), SIGKILL);
    EXPECT_EQ(killedBy(second), SIGKILL);
    EXPECT_EQ(killedBy(bystander), 0);
}

TEST_F(ProcessTableWithChildren, APathThatIsNotExactlyTheExecutableKillsNothing) {
    table.SnapshotProcesses();
    for (const auto& path : {dir / "scan/VIRUS.EXE", dir / "scan/Virus.exe", dir / "Scan/virus.exe",
                             dir / "scan/./virus.exe", dir / "scan//virus.exe", virus + "/",
                             dir / "virus.exe", std::string("virus.exe")}) {
        table.KillProcessByPath(path);
    }
    EXPECT_EQ(killedBy(first), 0);
    EXPECT_EQ(killedBy(second), 0);
    EXPECT_EQ(killedBy(bystander), 0);
}

TEST(ProcessTable, StopsProgramsStartedAfterTheLastSnapshot) {
    TempDir dir;
    const std::string virus = copyOfSleep(dir, "virus.exe");
    trelin::platform::LinuxProcessService service;
    ProcessTable table(service);
    table.SnapshotProcesses();

    ChildProcess first(virus, "60");
    ChildProcess second(virus, "60");
    ASSERT_TRUE(first.waitUntilRunning(virus));
    ASSERT_TRUE(second.waitUntilRunning(virus));
    table.stopProgramsRunning(virus, {});
    EXPECT_EQ(killedBy(first), SIGKILL);
    EXPECT_EQ(killedBy(second), SIGKILL);
}

} // namespace
