// The process table over a scripted process service: order, size, refusals, empty paths, the
// stamps of running files and the scanner's own process.

#include "response/ProcessTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using trelin::platform::FileStamp;
using trelin::platform::ProcessId;
using trelin::response::ProcessTable;

namespace {

// A process list the test writes, recording every termination asked for.
class ScriptedProcesses : public trelin::platform::ProcessService {
public:
    std::vector<std::pair<ProcessId, std::string>> running;
    std::map<ProcessId, FileStamp> stamps; // a process missing here has none to read
    ProcessId current = 0;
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

    std::optional<FileStamp> executableStamp(ProcessId pid) override {
        const auto found = stamps.find(pid);
        if (found == stamps.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    ProcessId currentProcess() override { return current; }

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
    table.snapshotProcesses();
    EXPECT_EQ(table.processCount(), 150u);
    EXPECT_EQ(table.processIds(), ids);
    EXPECT_EQ(table.processPaths(), paths);

    table.killProcessesByPath("/opt/virus.exe");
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
    table.snapshotProcesses();
    EXPECT_THAT(table.processPaths(), ElementsAre("", "/bin/init", ""));
    table.killProcessesByPath("");
    table.stopProgramsRunning("", {});
    EXPECT_THAT(service.terminated, IsEmpty());
}

TEST(ProcessTable, ASmallerSnapshotForgetsTheProcessesThatEnded) {
    ScriptedProcesses service;
    service.running = {{1, "/bin/init"}, {7, "/x/virus.exe"}, {9, "/x/virus.exe"}};
    ProcessTable table(service);
    table.snapshotProcesses();
    service.running = {{1, "/bin/init"}};
    table.snapshotProcesses();
    EXPECT_EQ(table.processCount(), 1u);
    EXPECT_THAT(table.processPaths(), ElementsAre("/bin/init"));
    table.killProcessesByPath("/x/virus.exe");
    EXPECT_THAT(service.terminated, IsEmpty());
}

TEST(ProcessTable, StopRefillsTheTableBeforeTerminating) {
    ScriptedProcesses service;
    service.running = {{1, "/bin/init"}};
    ProcessTable table(service);
    table.snapshotProcesses();

    service.running.emplace_back(42, "/x/virus.exe");
    table.stopProgramsRunning("/x/virus.exe", {});
    EXPECT_THAT(service.terminated, ElementsAre(42));
    EXPECT_EQ(table.processCount(), 2u);
}

TEST(ProcessTable, StopsByTheWholeStampOfTheFileAndByPathOnlyWithoutOne) {
    const FileStamp virus{7, 1001, 4096, 1'000'000'000, 1'000'000'500};
    const FileStamp other{7, 1002, 4096, 1'000'000'000, 1'000'000'500};
    auto changed = [&](auto change) {
        FileStamp stamp = virus;
        change(stamp);
        return stamp;
    };
    struct Case {
        const char* what;
        FileStamp asked;
        std::vector<ProcessId> stopped;
    };
    const Case cases[] = {
        // 20 and 21 run the file by other names. 22 runs what the path holds now, no longer the
        // file the scan examined; 23's file cannot be stamped, so nothing says it is the
        // examined one. 26 to 28 run the examined inode rewritten in place or reused: another
        // length, modification or change time. 29's system gives no change time.
        {"the scanned file's stamp", virus, {20, 21, 29}},
        {"no stamp: the path alone", {}, {22, 23, 26}},
        {"another file's stamp", other, {22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProcesses service;
        service.running = {{20, "/mnt/bind/virus.exe"},
                           {21, ""},
                           {22, "/x/virus.exe"},
                           {23, "/x/virus.exe"},
                           {24, "/bin/sh"},
                           {25, ""},
                           {26, "/x/virus.exe"},
                           {27, "/y/a"},
                           {28, "/y/b"},
                           {29, "/y/c"}};
        service.stamps = {
            {20, virus},
            {21, virus},
            {22, other},
            {24, {7, 1003, 1, 1, 1}},
            {26, changed([](FileStamp& s) { s.length = 8192; })},
            {27, changed([](FileStamp& s) { s.modifiedNs += 1; })},
            {28, changed([](FileStamp& s) { s.changedNs += 1; })},
            {29, changed([](FileStamp& s) { s.changedNs = 0; })},
        };
        service.stamps[26].device = virus.device;
        ProcessTable table(service);
        table.stopProgramsRunning("/x/virus.exe", c.asked);
        EXPECT_EQ(service.terminated, c.stopped);
        EXPECT_EQ(table.processStamps().size(), table.processCount());
        EXPECT_EQ(table.processStamps()[1], virus);
        EXPECT_EQ(table.processStamps()[5], std::nullopt);
    }
}

TEST(ProcessTable, NeverTerminatesTheScannersOwnProcess) {
    // A copy of the scanner was found infected: its other instances stop, this one goes on.
    const FileStamp scanner{3, 555, 100, 7, 8};
    ScriptedProcesses service;
    service.running = {{40, "/opt/trelin/trelin-scan"},
                       {41, "/opt/trelin/trelin-scan"},
                       {42, "/home/u/trelin-scan"}};
    service.stamps = {{40, scanner}, {41, scanner}, {42, scanner}};
    service.current = 41;
    ProcessTable table(service);
    table.stopProgramsRunning("/opt/trelin/trelin-scan", scanner);
    table.stopProgramsRunning("/opt/trelin/trelin-scan", {});
    table.killProcessesByPath("/opt/trelin/trelin-scan");
    EXPECT_THAT(service.terminated, ElementsAre(40, 42, 40, 40));

    // Where no stamp can be read, its path does not make it a target either: the path alone
    // decides only without a stamp, and then still spares this process.
    service.stamps.clear();
    service.terminated.clear();
    table.stopProgramsRunning("/opt/trelin/trelin-scan", scanner);
    EXPECT_THAT(service.terminated, IsEmpty());
    table.stopProgramsRunning("/opt/trelin/trelin-scan", {});
    EXPECT_THAT(service.terminated, ElementsAre(40));
}

} // namespace
