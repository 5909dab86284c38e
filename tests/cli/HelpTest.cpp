// trelin-scan --help is the list of options; the manual page it names holds everything else.

#include "ScanRun.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using trelin::testing::linesOf;
using trelin::testing::runScan;

// The options the help lists, each as written in its first column ("-h", "--help", ...).
std::vector<std::string> optionsOfHelp(const std::string& help) {
    std::vector<std::string> options;
    for (const auto& line : linesOf(help)) {
        if (!line.starts_with("  -")) {
            continue;
        }
        std::istringstream words(line);
        std::string first;
        words >> first;
        std::istringstream names(first);
        for (std::string name; std::getline(names, name, ',');) {
            options.push_back(name);
        }
    }
    return options;
}

// The options that open an entry of the manual page's source: a line "*-h*, *--help*" gives
// "-h" and "--help".
std::vector<std::string> entriesOfManualPage(const std::string& page) {
    std::vector<std::string> entries;
    for (const auto& line : linesOf(page)) {
        if (!line.starts_with("*-")) {
            continue;
        }
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            if (word.starts_with("*-")) {
                entries.push_back(word.substr(1, word.find('*', 1) - 1));
            }
        }
    }
    return entries;
}

TEST(TrelinScanHelp, EndsByNamingTheManualPage) {
    const auto run = runScan({"--help"});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    const auto lines = linesOf(run.out);
    ASSERT_THAT(lines, Not(IsEmpty()));
    EXPECT_EQ(lines.back(), "Selengkapnya: man trelin-scan");
}

// A new option belongs in the manual page as well, where an option has a paragraph of its own.
TEST(TrelinScanHelp, EveryOptionItListsHasItsEntryInTheManualPage) {
    const auto run = runScan({"--help"});
    ASSERT_TRUE(run.exited);
    const auto options = optionsOfHelp(run.out);
    ASSERT_THAT(options, Not(IsEmpty())) << run.out;
    const auto entries =
        entriesOfManualPage(trelin::testing::readFileBytes(TRELIN_MAN_DIR "/trelin-scan.1.scd"));
    for (const auto& option : options) {
        EXPECT_THAT(entries, Contains(option));
    }
}

} // namespace
