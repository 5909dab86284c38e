// The process table over a scripted process service: order, size, refusals and empty paths.

#include "response/ProcessTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using trelin::platform::ProcessId;
using trelin::response::ProcessTable;

namespace {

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
    table.stopProgramsRunning("/x/virus.exe", {});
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
    table.stopProgramsRunning("", {});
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
    table.stopProgramsRunning("/x/virus.exe", {});
    EXPECT_THAT(service.terminated, ElementsAre(42));
    EXPECT_EQ(table.ProcessCount(), 2u);
}

} // namespace
