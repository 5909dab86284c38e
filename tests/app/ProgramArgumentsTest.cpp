// What the desktop program makes of its command line.

#include "app/ProgramArguments.h"

#include <gtest/gtest.h>

namespace trelin::app {
namespace {

// Each row is one command line with the program's own name first, as in argv. No exit code means
// the program goes on and opens the paths; a value means it ends with that code. The third row
// keeps "/b" twice, so the paths are neither sorted nor freed of duplicates, and the fourth shows
// that shell characters pass through untouched.
TEST(ProgramArguments, PathsAreKeptInOrderAndOptionsEndTheProgram) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<int> exitCode;
        std::vector<std::string> paths;
    } cases[] = {
        {{"trelin"}, std::nullopt, {}},
        {{"trelin", "/home/user/Unduhan"}, std::nullopt, {"/home/user/Unduhan"}},
        {{"trelin", "/b", "/a", "/b"}, std::nullopt, {"/b", "/a", "/b"}},
        {{"trelin", "with space", "semi;colon", "$(touch x)"},
         std::nullopt,
         {"with space", "semi;colon", "$(touch x)"}},
        // After "--" a name that looks like an option is a name.
        {{"trelin", "--", "--help", "-x"}, std::nullopt, {"--help", "-x"}},
        {{"trelin", "--version"}, 0, {}},
        {{"trelin", "--tidak-ada"}, 2, {}},
        {{"trelin", "/a", "-x"}, 2, {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.arguments.back());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto start = handleProgramArguments(entry.arguments);
        // Both captures are ended before the first expectation, since a failure message printed
        // while stdout is captured would land in the captured text instead of the test's output.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(start.exitCode, entry.exitCode);
        // Paths are compared only when the program goes on. For "/a" followed by "-x" the exit
        // code is 2, and whatever was gathered before the refusal is left unchecked.
        if (!start.exitCode) {
            EXPECT_EQ(start.paths, entry.paths);
            EXPECT_EQ(out + err, "");
        } else if (*start.exitCode == 2) {
            EXPECT_NE(err.find("lihat --help"), std::string::npos) << err;
        }
    }
}

TEST(ProgramArguments, TheHelpNamesTheFoldersInIndonesianUsageFirst) {
    testing::internal::CaptureStdout();
    const auto start = handleProgramArguments({"trelin", "--help"});
    const std::string help = testing::internal::GetCapturedStdout();
    EXPECT_EQ(start.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so the result is 0 or
    // npos: the usage line must come first, with nothing before it.
    EXPECT_EQ(help.rfind("Pemakaian: trelin [OPSI] [--] [FOLDER...]\n", 0), 0U) << help;
    EXPECT_NE(help.find("trelin-scan"), std::string::npos) << help;
    for (const char* english : {"Usage", "Options", "Positionals", "TEXT", "REQUIRED"}) {
        EXPECT_EQ(help.find(english), std::string::npos) << english << " in\n" << help;
    }
}

// The whole of stderr is compared, so a second line or a missing newline fails. In the last row
// the option holds the control bytes 0x1B and 0x07, which a terminal would obey; each must come
// out as four visible characters, \x1B and \x07.
TEST(ProgramArguments, RefusalsAreOneIndonesianLineWithNamesEscaped) {
    const struct {
        std::vector<std::string> arguments;
        const char* line;
    } cases[] = {
        {{"trelin", "--tidak-ada"}, "trelin: opsi tidak dikenal: --tidak-ada (lihat --help)\n"},
        {{"trelin", "/a", "-x"}, "trelin: opsi tidak dikenal: -x (lihat --help)\n"},
        {{"trelin", "--\x1b]0;judul\x07"},
         "trelin: opsi tidak dikenal: --\\x1B]0;judul\\x07 (lihat --help)\n"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.arguments.back());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto start = handleProgramArguments(entry.arguments);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(start.exitCode, 2);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, entry.line);
    }
}

TEST(ProgramArguments, ExplorersDriveGetsItsBackslashBack) {
    const struct {
        const char* given;
        const char* path;
    } cases[] = {
        {"E:\"", "E:\\"},
        {"C:\\Users\\Budi", "C:\\Users\\Budi"},
        {"\"", "\""},
        {"", ""},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(explorerPath(entry.given), entry.path) << entry.given;
    }
}

} // namespace
} // namespace trelin::app
