#include "platform/linux/LinuxShell.h"
#include "support/TempDir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using trelin::testing::pathExists;
using trelin::testing::readFileBytes;
using trelin::testing::TempDir;

namespace {

// Waits for a detached program's output file; the program runs on its own.
bool waitForFile(const std::string& path) {
    for (int attempt = 0; attempt < 1000 && !pathExists(path); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pathExists(path);
}

TEST(LinuxShell, RunsAScriptDetachedWithItsPathAsOneArgument) {
    TempDir dir;
    // A folder name that a command line would split and expand.
    const std::string folder = dir.makeFolder("two words; $(touch injected) `x`");
    const std::string marker = dir / "ran";
    const std::string script = dir.write("two words; $(touch injected) `x`/recover.sh",
                                         "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker +
                                             ".tmp' && mv '" + marker + ".tmp' '" + marker + "'\n");
    ::chmod(script.c_str(), 0644); // not executable: it runs through /bin/sh

    trelin::platform::LinuxShell shell;
    ASSERT_TRUE(shell.runScript(script));
    ASSERT_TRUE(waitForFile(marker));
    EXPECT_EQ(readFileBytes(marker), script);
    EXPECT_FALSE(pathExists(dir / "injected"));
    EXPECT_FALSE(pathExists(folder + "/injected"));
}

TEST(LinuxShell, SaysSoWhenTheProgramCannotBeStarted) {
    EXPECT_FALSE(trelin::platform::startDetached({"/nonexistent/opener", "x"}));
    EXPECT_FALSE(trelin::platform::startDetached({}));
}

} // namespace
