// Every input a fuzz target ever failed on (fuzz/regressions/<target>/) and every seed
// (fuzz/corpus/<target>/), run through the target's own code and oracle in the normal build.

#include "FuzzTargets.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace fs = std::filesystem;

namespace trelin::fuzz {
namespace {

class FuzzRegressions : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzRegressions, EveryKeptInputPasses) {
    std::size_t inputs = 0;
    for (const char* kept : {"regressions", "corpus"}) {
        const fs::path folder = fs::path(TRELIN_FUZZ_DIR) / kept / GetParam().name;
        if (!fs::is_directory(folder)) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>()};
            try {
                GetParam().run(bytes);
            } catch (const FuzzFailure& failure) {
                ADD_FAILURE() << entry.path().string() << ": " << failure.what();
            }
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0u) << "no seeds for " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, ::testing::ValuesIn(targets()),
                         [](const auto& named) { return std::string(named.param.name); });

} // namespace
} // namespace trelin::fuzz
