/*
 * Checks which detectors are planned for a file from its name and length alone, with no file
 * opened. The table takes both limits from either side and tries names that do and do not end like
 * a program's.
 */
#include "engine/DetectorPlan.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::engine {
namespace {

struct PlanCase {
    std::string name;
    std::uint64_t length;
    bool searchPatterns;
    bool checksum;
};

TEST(EngineDetectorPlan, PatternsForProgramsBelowTheLargeLimitChecksumsBelowItsOwn) {
    // A limit lies outside its own range: at ChecksumLimit the checksum is dropped, at
    // LargeFileLimit the pattern search too. The last extension counts, so setup.exe.txt and a
    // bare exe get a checksum and no search.
    const std::vector<PlanCase> cases = {
        {"setup.exe", 0, true, true},
        {"setup.exe", ChecksumLimit - 1, true, true},
        {"setup.exe", ChecksumLimit, true, false},
        {"setup.exe", LargeFileLimit - 1, true, false},
        {"setup.exe", LargeFileLimit, false, false},
        {"setup.exe", std::uint64_t{1} << 40, false, false},
        {"SETUP.EXE", 100, true, true},
        {"saver.scr", 100, true, true},
        {"saver.SCR", LargeFileLimit - 1, true, false},
        {"/home/user/Unduhan/setup.exe", 100, true, true},
        {"readme.txt", 0, false, true},
        {"readme.txt", ChecksumLimit - 1, false, true},
        {"readme.txt", ChecksumLimit, false, false},
        {"readme.txt", LargeFileLimit - 1, false, false},
        {"kernel32.dll", 100, false, true},
        {"setup.exe.txt", 100, false, true},
        {"exe", 100, false, true},
        {"", 100, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.length));
        const DetectorPlan plan = planFor(c.name, c.length);
        EXPECT_EQ(plan.searchPatterns, c.searchPatterns);
        EXPECT_EQ(plan.checksum, c.checksum);
        // One planned detector is enough for any(); readme.txt at ChecksumLimit has neither, so
        // there it must be false.
        EXPECT_EQ(plan.any(), c.searchPatterns || c.checksum);
    }
}

TEST(EngineDetectorPlan, NothingPlannedByDefault) {
    EXPECT_FALSE(DetectorPlan{}.any());
}

} // namespace
} // namespace trelin::engine
