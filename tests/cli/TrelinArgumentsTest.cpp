// The desktop program's own arguments: --help and --version print and end it before any window
// is made, so they work without a display; an option it does not know is refused (a path is a
// folder or file to scan, tests/app).

#include "ScanRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using trelin::testing::RunOptions;
using trelin::testing::runScan;

RunOptions withoutAnyDisplay() {
    RunOptions options;
    options.program = trelin::testing::binaryFolder() + "/trelin";
    // A platform that does not exist: a program that got as far as making its window would
    // abort instead of exiting with a code of its own.
    options.environment = {
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "no-such-platform"}};
    return options;
}

TEST(TrelinArguments, HelpAndVersionPrintAndExitWithoutAWindow) {
    struct Case {
        const char* argument;
        const char* printed;
    };
    for (const Case& c : {Case{"--help", "trelin-scan"}, Case{"-h", "--version"},
                          Case{"--version", "trelin " TRELIN_VERSION}}) {
        const auto run = runScan({c.argument}, withoutAnyDisplay());
        EXPECT_TRUE(run.exited) << c.argument;
        EXPECT_EQ(run.exitCode, 0) << c.argument << ": " << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.printed)) << c.argument;
    }
}

TEST(TrelinArguments, AnyOtherOptionIsRefusedWithAReason) {
    for (const char* argument : {"--bogus", "-platform", "-x"}) {
        const auto run = runScan({argument}, withoutAnyDisplay());
        EXPECT_TRUE(run.exited) << argument;
        EXPECT_EQ(run.exitCode, 2) << argument;
        EXPECT_THAT(run.err, HasSubstr("trelin: ")) << argument;
        EXPECT_THAT(run.err, HasSubstr("--help")) << argument;
        EXPECT_EQ(run.out, "") << argument;
    }
}

} // namespace
