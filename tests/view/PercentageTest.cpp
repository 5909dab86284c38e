#include "view/Percentage.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace trelin::view {
namespace {

struct PercentCase {
    double done;
    double total;
    std::optional<std::int16_t> expected;
};

TEST(EngineRoundedPercentage, RoundsHalvesToEvenAndGivesNothingOutsideTheRange) {
    const std::vector<PercentCase> cases = {
        // Three files.
        {1, 3, 33},
        {2, 3, 67},
        {3, 3, 100},
        // Eight files: 12.5, 37.5, 62.5 and 87.5 go to their even neighbours.
        {1, 8, 12},
        {2, 8, 25},
        {3, 8, 38},
        {4, 8, 50},
        {5, 8, 62},
        {6, 8, 75},
        {7, 8, 88},
        {8, 8, 100},
        {0, 5, 0},
        // More examined than counted: a value, though above 100.
        {11, 10, 110},
        // No total.
        {0, 0, std::nullopt},
        {5, 0, std::nullopt},
        // The 16-bit range, both ends.
        {32767, 100, 32767},
        {32768, 100, std::nullopt},
        {-32768, 100, -32768},
        {-32769, 100, std::nullopt},
        {1'000'000, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundedPercentage(c.done, c.total), c.expected) << c.done << " of " << c.total;
    }
}

} // namespace
} // namespace trelin::view
