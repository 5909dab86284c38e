// The Windows process service with real programs: listing, executable paths, termination.

#include "platform/win32/Win32ProcessService.h"

#include "platform/win32/Win32FileSystem.h"
#include "support/TempDir.h"
#include "support/win/WinChild.h"

#include <algorithm>
#include <gtest/gtest.h>

using trelin::platform::Change;
using trelin::platform::Win32FileSystem;
using trelin::platform::Win32ProcessService;
using trelin::testing::copyOfSleeper;
using trelin::testing::TempDir;
using trelin::testing::WinChild;

namespace {

// Starts a real child, waits for it to appear, then looks for both the child and this test process
// by id. The list also holds whatever else the machine runs, so the ids are searched for and no
// order or count is expected.
TEST(Win32ProcessService, ListsRunningProgramsWithTheFullPathOfTheirExecutable) {
    TempDir dir;
    // The escapes are UTF-8 for a non-ASCII file name, so the path read back below must match it
    // byte for byte in that encoding.
    const std::string program = copyOfSleeper(dir, "scan/\xd0\x94\xd0\xb0\xd1\x82\xd0\xb0.exe");
    WinChild child(program);
    ASSERT_TRUE(child.waitUntilListed(program));

    Win32ProcessService service;
    const auto ids = service.processIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), child.pid()), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), GetCurrentProcessId()), ids.end());
    EXPECT_EQ(service.executablePath(child.pid()), program);
    EXPECT_EQ(service.executablePath(GetCurrentProcessId()),
              Win32FileSystem().programFolder() + "\\platform_tests.exe");
}

TEST(Win32ProcessService, GivesTheIdentityOfTheFileAProgramRunsAsTheFileSystemStampsIt) {
    TempDir dir;
    const std::string program = copyOfSleeper(dir, "scan/virus.exe");
    WinChild child(program);
    ASSERT_TRUE(child.waitUntilListed(program));

    Win32ProcessService service;
    Win32FileSystem files;
    const auto stamp = files.stampFollowingLinks(program);
    ASSERT_TRUE(stamp.has_value());
    // Two zero identities would compare equal, so without this check the next one could pass with
    // nothing read.
    EXPECT_NE(stamp->inode, 0u);
    EXPECT_EQ(service.executableIdentity(child.pid()), stamp->identity());
    const auto running = service.executableStamp(child.pid());
    ASSERT_TRUE(running.has_value());
    // A file rewritten in place can keep its identity, so the two stamps are also compared as
    // versions.
    EXPECT_TRUE(trelin::platform::sameVersion(*stamp, *running));
    EXPECT_EQ(service.currentProcess(), GetCurrentProcessId());
    EXPECT_EQ(service.executableIdentity(GetCurrentProcessId()),
              files.stampFollowingLinks(Win32FileSystem().programFolder() + "\\platform_tests.exe")
                  ->identity());
}

// The same delete is asked for twice with one stamp, before and after the termination, so only the
// running program can explain the different results.
TEST(Win32ProcessService, ATerminatedProgramHasEndedAndItsExecutableCanBeDeletedAtOnce) {
    TempDir dir;
    const std::string program = copyOfSleeper(dir, "virus.exe");
    WinChild child(program);
    ASSERT_TRUE(child.waitUntilListed(program));
    Win32FileSystem files;
    const auto stamp = files.pathInfo(program)->stamp;
    EXPECT_EQ(files.deleteFile(program, stamp), Change::Failed)
        << "a running program's file is in use";

    Win32ProcessService service;
    // Nothing waits between this call and the delete below, so it must return only once the
    // process has ended.
    ASSERT_TRUE(service.terminate(child.pid()));
    EXPECT_FALSE(child.running()) << "terminate waits for the process to end";
    // Code 0 rather than 3 shows that the child was terminated and did not finish by itself.
    EXPECT_EQ(child.exitCode(), 0u) << "the sleeper itself ends with 3";
    EXPECT_EQ(files.deleteFile(program, stamp), Change::Done);
    EXPECT_FALSE(service.terminate(0)) << "the idle process";
}

} // namespace
