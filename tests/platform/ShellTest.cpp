#include "platform/linux/LinuxShell.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdlib>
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

// The opener's exit status, when it ends within the wait: an xdg-open that finds no browser
// ends at once with 3 or 4; one that started a browser ends well or is still running.
TEST(LinuxShell, AnOpenerThatFailsAtOnceIsAFailure) {
    struct Case {
        const char* script;
        bool opened;
    };
    for (const auto& c : {Case{"exit 3", false}, Case{"exit 4", false}, Case{"exit 0", true},
                          Case{"sleep 5; exit 3", true}}) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(trelin::platform::startDetached({"/bin/sh", "-c", c.script}, 300), c.opened);
    }
    // Without a wait only the start counts.
    EXPECT_TRUE(trelin::platform::startDetached({"/bin/sh", "-c", "exit 3"}));
}

TEST(LinuxShell, AnAddressWithoutXdgOpenIsNotOpened) {
    TempDir dir;
    const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", dir.path().c_str(), 1);
    trelin::platform::LinuxShell shell;
    const bool opened = shell.openAddress("https://example.invalid/");
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(opened);
}

} // namespace
