// The process table over real children running copies of sleep, and over a scripted process
// list for what a real machine cannot be made to show.

#include "response/ProcessTable.h"

#include "platform/LinuxProcessService.h"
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
    table.stopProgramsRunning(virus);
    EXPECT_EQ(killedBy(first), SIGKILL);
    EXPECT_EQ(killedBy(second), SIGKILL);
}

// A process list the test writes, recording every termination asked for.
class ScriptedProcesses : public trelin::platform::ProcessService {
public:
    std::vector<std::pair<ProcessId, std::string>> running;
    std::set<ProcessId> refused;
    std::vector<ProcessId> terminated; // every request, refused ones included

    std::vector<ProcessId> processIds() override {
        std::vector<ProcessId> ids;
        for (const auto& process : running) {
            ids.push_back(process.first);
        }
        return ids;
    }

    std::string executablePath(ProcessId pid) override {
        for (const auto& [id, path] : running) {
            if (id == pid) {
                return path;
            }
        }
        return "";
    }

    bool terminate(ProcessId pid) override {
        terminated.push_back(pid);
        return !refused.contains(pid);
    }
};

TEST(ProcessTable, HoldsFarMoreThanAHundredProcessesInSnapshotOrder) {
    ScriptedProcesses service;
    std::vector<ProcessId> ids;
    std::vector<std::string> paths;
    for (ProcessId i = 0; i < 150; ++i) {
        const ProcessId pid = 5000 - 7 * i; // not sorted: the order is the system's
        const std::string path =
            i == 120 || i == 149 ? "/opt/virus.exe" : "/usr/bin/p" + std::to_string(i);
        service.running.emplace_back(pid, path);
        ids.push_back(pid);
        paths.push_back(path);
    }
    ProcessTable table(service);
    table.SnapshotProcesses();
    EXPECT_EQ(table.ProcessCount(), 150u);
    EXPECT_EQ(table.ProcessIds(), ids);
    EXPECT_EQ(table.ProcessPaths(), paths);

    table.KillProcessByPath("/opt/virus.exe");
    EXPECT_THAT(service.terminated, ElementsAre(5000 - 7 * 120, 5000 - 7 * 149));
}

TEST(ProcessTable, GoesOnAfterARefusedTermination) {
    ScriptedProcesses service;
    service.running = {{10, "/x/virus.exe"}, {11, "/bin/sh"}, {12, "/x/virus.exe"}};
    service.refused = {10};
    ProcessTable table(service);
    table.stopProgramsRunning("/x/virus.exe");
    EXPECT_THAT(service.terminated, ElementsAre(10, 12));
}

TEST(ProcessTable, AnEmptyPathMatchesNoProcess) {
    // Processes whose executable cannot be read, or was deleted, are listed with "".
    ScriptedProcesses service;
    service.running = {{1, ""}, {2, "/bin/init"}, {3, ""}};
    ProcessTable table(service);
    table.SnapshotProcesses();
    EXPECT_THAT(table.ProcessPaths(), ElementsAre("", "/bin/init", ""));
    table.KillProcessByPath("");
    table.stopProgramsRunning("");
    EXPECT_THAT(service.terminated, IsEmpty());
}

TEST(ProcessTable, ASmallerSnapshotForgetsTheProcessesThatEnded) {
    ScriptedProcesses service;
    service.running = {{1, "/bin/init"}, {7, "/x/virus.exe"}, {9, "/x/virus.exe"}};
    ProcessTable table(service);
    table.SnapshotProcesses();
    service.running = {{1, "/bin/init"}};
    table.SnapshotProcesses();
    EXPECT_EQ(table.ProcessCount(), 1u);
    EXPECT_THAT(table.ProcessPaths(), ElementsAre("/bin/init"));
    table.KillProcessByPath("/x/virus.exe");
    EXPECT_THAT(service.terminated, IsEmpty());
}

TEST(ProcessTable, StopRefillsTheTableBeforeTerminating) {
    ScriptedProcesses service;
    service.running = {{1, "/bin/init"}};
    ProcessTable table(service);
    table.SnapshotProcesses();

    service.running.emplace_back(42, "/x/virus.exe");
    table.stopProgramsRunning("/x/virus.exe");
    EXPECT_THAT(service.terminated, ElementsAre(42));
    EXPECT_EQ(table.ProcessCount(), 2u);
}

} // namespace
