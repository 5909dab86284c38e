#include "EngineHarness.h"
#include "engine/ElapsedClock.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::enginetest {
namespace {

using view::Timer;

const std::string Banner = "Sedang Menganalisa, Harap Tunggu";

class EngineScanTimers : public ::testing::Test, protected ScanHarness {
protected:
    // What the window's timers would do if both fell due at every yield: each enabled timer
    // ticks once.
    void serveDueTicks() {
        if (view.timerEnabled(Timer::Banner)) {
            presenter.bannerTick();
        }
        if (view.timerEnabled(Timer::ElapsedClock)) {
            clockTick();
            ++clockTicks;
        }
    }

    int clockTicks = 0;
};

TEST_F(EngineScanTimers, TicksWriteTheClockLabelAndTheStatus) {
    clockTick();
    clockTick();
    EXPECT_EQ(caption(Control::ElapsedTime), "Elapsed : 00:00:02");

    for (int tick = 0; tick < 5; ++tick) {
        presenter.bannerTick();
    }
    EXPECT_EQ(caption(Control::Status), Banner + "....");
    const auto writes = view.statusCaptions.size();
    presenter.bannerTick(); // the resting tick
    EXPECT_EQ(view.statusCaptions.size(), writes);
    presenter.bannerTick();
    EXPECT_EQ(caption(Control::Status), Banner);
}

TEST_F(EngineScanTimers, BannerRunsOnlyWhileCountingAndTheClockThroughBothPasses) {
    write("a.txt", "1");
    write("b.txt", "2");
    write("s/c.txt", "3");
    struct AtYield {
        bool counting; // TotalCount is written when the counting pass returns
        bool clock;
        bool banner;
    };
    std::vector<AtYield> seen;
    view.onYield = [&] {
        seen.push_back({caption(Control::TotalCount) == "0", view.timerEnabled(Timer::ElapsedClock),
                        view.timerEnabled(Timer::Banner)});
        serveDueTicks();
    };
    ASSERT_FALSE(view.timerEnabled(Timer::ElapsedClock));
    ASSERT_FALSE(view.timerEnabled(Timer::Banner));
    scan();

    int countingYields = 0;
    int scanningYields = 0;
    for (const auto& at : seen) {
        EXPECT_TRUE(at.clock);
        EXPECT_EQ(at.banner, at.counting);
        ++(at.counting ? countingYields : scanningYields);
    }
    EXPECT_GT(countingYields, 0);
    EXPECT_GT(scanningYields, 0);
    EXPECT_FALSE(view.timerEnabled(Timer::ElapsedClock));
    EXPECT_FALSE(view.timerEnabled(Timer::Banner));
    EXPECT_EQ(caption(Control::ElapsedTime),
              engine::elapsedCaption(std::chrono::seconds(clockTicks)));

    // The banner's texts come first, one per counting yield; none once files are examined.
    ASSERT_GE(view.statusCaptions.size(), static_cast<std::size_t>(countingYields));
    for (std::size_t i = 0; i < view.statusCaptions.size(); ++i) {
        const bool banner = view.statusCaptions[i].starts_with(Banner);
        EXPECT_EQ(banner, i < static_cast<std::size_t>(countingYields)) << view.statusCaptions[i];
    }
    EXPECT_EQ(view.statusCaptions.front(), Banner);
    EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, tak ada virus ditemukan.");
}

TEST_F(EngineScanTimers, NewScanRestartsTheClockAndTheBannerButKeepsTheLabelUntilItsFirstTick) {
    write("a.txt", "1");
    write("b.txt", "2");
    view.onYield = [&] { serveDueTicks(); };
    scan();
    const std::string firstScanTime = caption(Control::ElapsedTime);
    ASSERT_NE(firstScanTime, "Elapsed : 00:00:00");
    ASSERT_EQ(view.statusCaptions.front(), Banner);
    ASSERT_NE(view.statusCaptions[1], Banner);

    bool firstYield = true;
    view.statusCaptions.clear();
    view.onYield = [&] {
        if (firstYield) {
            firstYield = false;
            EXPECT_EQ(caption(Control::ElapsedTime), firstScanTime);
            serveDueTicks();
            EXPECT_EQ(caption(Control::ElapsedTime), "Elapsed : 00:00:01");
            EXPECT_EQ(caption(Control::Status), Banner);
            return;
        }
        serveDueTicks();
    };
    scan();
    EXPECT_FALSE(firstYield);
}

// The clock shows the time that passed since the scan began, whatever the ticks: a busy window
// serves a tick late, or two at once, and a timer may fall due a little early.
TEST_F(EngineScanTimers, TheClockShowsTheTimeThatPassedNotHowManyTicksCame) {
    write("a.txt", "1");
    using std::chrono::milliseconds;
    const struct {
        milliseconds later;
        const char* caption;
    } ticks[] = {
        {milliseconds(990), "Elapsed : 00:00:01"},  // a little early
        {milliseconds(2400), "Elapsed : 00:00:03"}, // late, the ticks between lost
        {milliseconds(0), "Elapsed : 00:00:03"},    // two at once
        {milliseconds(3'600'000), "Elapsed : 01:00:03"},
    };
    bool ticked = false;
    view.onYield = [&] {
        if (ticked) {
            return;
        }
        ticked = true;
        for (const auto& tick : ticks) {
            now += tick.later;
            presenter.elapsedClockTick();
            EXPECT_EQ(caption(Control::ElapsedTime), tick.caption);
        }
    };
    scan();
    EXPECT_TRUE(ticked);
}

} // namespace
} // namespace trelin::enginetest
