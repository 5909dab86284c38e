/*
 * Pins down the exact words of the elapsed-time caption and the texts that successive ticks of the
 * activity banner give. A banner keeps its place between ticks, so each test starts a new one.
 */
#include "engine/ElapsedClock.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace trelin::engine {
namespace {

TEST(EngineElapsedCaption, ShowsHoursMinutesAndSecondsWithoutLimitingTheHours) {
    // Values sit on both sides of each carry, such as 59 and 60. 86400 stays 24 hours, and 360000
    // widens the hours to three digits.
    const struct {
        std::int64_t seconds;
        const char* caption;
    } readings[] = {
        {0, "Elapsed : 00:00:00"},       {1, "Elapsed : 00:00:01"},
        {59, "Elapsed : 00:00:59"},      {60, "Elapsed : 00:01:00"},
        {61, "Elapsed : 00:01:01"},      {3599, "Elapsed : 00:59:59"},
        {3600, "Elapsed : 01:00:00"},    {3661, "Elapsed : 01:01:01"},
        {86400, "Elapsed : 24:00:00"},   {359999, "Elapsed : 99:59:59"},
        {360000, "Elapsed : 100:00:00"},
    };
    for (const auto& reading : readings) {
        EXPECT_EQ(elapsedCaption(std::chrono::seconds(reading.seconds)), reading.caption)
            << reading.seconds;
    }
}

TEST(EngineActivityBanner, AddsOneDotPerTickAndRestsOnTheSixth) {
    const std::string text = "Sedang Menganalisa, Harap Tunggu";
    // Tick 6 gives no text, and tick 7 begins the round again without dots.
    const std::vector<std::optional<std::string>> expected = {
        text,         text + ".", text + "..", text + "...", text + "....",
        std::nullopt, // the four dots stay
        text,         text + ".",
    };
    ActivityBanner banner;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(banner.tick(), expected[i]) << "tick " << i + 1;
    }
}

TEST(EngineActivityBanner, ResetRestartsWithoutDots) {
    ActivityBanner banner;
    banner.tick();
    banner.tick();
    banner.tick();
    // Three ticks have reached two dots, so without the reset the next one would give three.
    banner.reset();
    EXPECT_EQ(banner.tick(), std::optional<std::string>("Sedang Menganalisa, Harap Tunggu"));
}

} // namespace
} // namespace trelin::engine
