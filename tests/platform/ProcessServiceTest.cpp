// LinuxProcessService against this test process and real children.

#include "platform/linux/LinuxProcessService.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;
using trelin::platform::LinuxProcessService;
using trelin::platform::ProcessId;
using trelin::testing::ChildProcess;
using trelin::testing::copyOfSleep;
using trelin::testing::identityOf;
using trelin::testing::TempDir;

namespace {

// Checks what LinuxProcessService reports about real processes: this test process and children
// that run their own copies of a sleep program in a TempDir. The service is asked by pid, and its
// answers are compared with paths and identities the tests take themselves. Files are then
// renamed, removed or replaced under running children. The path answer turns empty once the name
// no longer leads to the running file, while the identity answer stays. Tests comparing a child's
// file wait until it runs that file, since before its exec a child still shows the test's own
// executable.
ProcessId idOf(pid_t pid) {
    return static_cast<ProcessId>(pid);
}

bool contains(const std::vector<ProcessId>& ids, ProcessId id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(LinuxProcessService, ListsThisProcessAndItsChild) {
    TempDir dir;
    const std::string sleeper = copyOfSleep(dir, "sleeper");
    ChildProcess child(sleeper, "60");
    LinuxProcessService processes;
    const auto ids = processes.processIds();
    EXPECT_TRUE(contains(ids, idOf(::getpid())));
    EXPECT_TRUE(contains(ids, idOf(child.pid())));
    // Linux numbers processes from 1, so a 0 here would come from an entry that is no process.
    EXPECT_FALSE(contains(ids, 0));
}

TEST(LinuxProcessService, GivesTheCanonicalPathOfThisProcess) {
    LinuxProcessService processes;
    // The link is resolved here too, so the comparison holds when the test binary was started
    // through a symlink or a relative path.
    EXPECT_EQ(processes.executablePath(idOf(::getpid())), fs::canonical("/proc/self/exe").string());
}

TEST(LinuxProcessService, GivesTheFileAChildRunsOnlyWhileThatPathStillHoldsIt) {
    TempDir dir;
    const std::string deleted = copyOfSleep(dir, "one/virus.exe");
    const std::string replaced = copyOfSleep(dir, "two/virus.exe");
    ChildProcess first(deleted, "60");
    ChildProcess second(replaced, "60");
    ASSERT_TRUE(first.waitUntilRunning(deleted));
    ASSERT_TRUE(second.waitUntilRunning(replaced));
    LinuxProcessService processes;
    // Both paths are found while the files stand, so the empty answers below come from the change
    // on disk.
    EXPECT_EQ(processes.executablePath(idOf(first.pid())), deleted);
    EXPECT_EQ(processes.executablePath(idOf(second.pid())), replaced);

    // Deleted while it runs: the kernel still names the old path, with " (deleted)" after it.
    fs::remove(deleted);
    EXPECT_EQ(processes.executablePath(idOf(first.pid())), "");

    // Another file now at the same path is not the one the child runs.
    fs::remove(replaced);
    // The new file holds the same program at the same path, so neither its existence nor its
    // content tells it from the old one.
    copyOfSleep(dir, "two/virus.exe");
    EXPECT_EQ(processes.executablePath(idOf(second.pid())), "");
}

TEST(LinuxProcessService, GivesTheIdentityOfTheRunningFileAfterItsNameIsRenamedOrDeleted) {
    TempDir dir;
    const std::string renamed = copyOfSleep(dir, "one/virus.exe");
    const std::string deleted = copyOfSleep(dir, "two/virus.exe");
    // Taken while the names still lead to the files the children will run; after the changes below
    // they lead to other files.
    const auto renamedFile = identityOf(renamed);
    const auto deletedFile = identityOf(deleted);
    ChildProcess first(renamed, "60");
    ChildProcess second(deleted, "60");
    ASSERT_TRUE(first.waitUntilRunning(renamed));
    ASSERT_TRUE(second.waitUntilRunning(deleted));
    LinuxProcessService processes;
    EXPECT_EQ(processes.executableIdentity(idOf(first.pid())), renamedFile);
    EXPECT_EQ(processes.executableIdentity(idOf(second.pid())), deletedFile);

    // A rename keeps the inode, so the identity must stay although the path is new.
    fs::rename(renamed, dir / "one/harmless");
    fs::remove(deleted);
    copyOfSleep(dir, "one/virus.exe"); // another file at the old name
    copyOfSleep(dir, "two/virus.exe");
    EXPECT_EQ(processes.executableIdentity(idOf(first.pid())), renamedFile);
    EXPECT_EQ(processes.executableIdentity(idOf(second.pid())), deletedFile);
    // The same child has an identity but no path: one answer does not depend on the other.
    EXPECT_EQ(processes.executablePath(idOf(second.pid())), "");
}

TEST(LinuxProcessService, KnowsItsOwnProcessAndTheFileItRuns) {
    LinuxProcessService processes;
    EXPECT_EQ(processes.currentProcess(), idOf(::getpid()));
    EXPECT_EQ(processes.executableIdentity(processes.currentProcess()),
              identityOf(fs::canonical("/proc/self/exe").string()));
}

TEST(LinuxProcessService, TerminateKillsTheProcessAtOnce) {
    TempDir dir;
    const std::string sleeper = copyOfSleep(dir, "sleeper");
    ChildProcess child(sleeper, "60");
    const auto pid = idOf(child.pid());
    LinuxProcessService processes;
    EXPECT_TRUE(processes.terminate(pid));
    // The wait must come before the checks below: a killed child that is not yet reaped stays a
    // zombie, and its pid can still be signalled.
    EXPECT_EQ(child.waitForSignal(), SIGKILL);

    // Reaped: nothing is left to name or to end.
    EXPECT_EQ(processes.executablePath(pid), "");
    EXPECT_EQ(processes.executableIdentity(pid), std::nullopt);
    EXPECT_FALSE(processes.terminate(pid));
}

} // namespace
