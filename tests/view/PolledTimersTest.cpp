#include "view/PolledTimers.h"

#include <chrono>
#include <gtest/gtest.h>

namespace trelin::view {
namespace {

class ViewPolledTimers : public ::testing::Test {
protected:
    using Clock = PolledTimers::Clock;
    static Clock::time_point at(int milliseconds) {
        return Clock::time_point(std::chrono::milliseconds(milliseconds));
    }
    PolledTimers timers;
};

TEST_F(ViewPolledTimers, DisabledTimersAreNeverDue) {
    EXPECT_FALSE(timers.takeDue(Timer::Timer1, at(0)));
    EXPECT_FALSE(timers.takeDue(Timer::Timer2, at(100'000)));
    timers.setEnabled(Timer::Timer1, true, at(0));
    timers.setEnabled(Timer::Timer1, false, at(10));
    EXPECT_FALSE(timers.takeDue(Timer::Timer1, at(5'000)));
}

TEST_F(ViewPolledTimers, FallsDueOncePerPeriodFromEnabling) {
    timers.setEnabled(Timer::Timer1, true, at(0));
    timers.setEnabled(Timer::Timer2, true, at(0));
    EXPECT_FALSE(timers.takeDue(Timer::Timer1, at(999)));
    EXPECT_FALSE(timers.takeDue(Timer::Timer2, at(499)));
    EXPECT_TRUE(timers.takeDue(Timer::Timer2, at(500)));
    EXPECT_FALSE(timers.takeDue(Timer::Timer2, at(500)));
    EXPECT_TRUE(timers.takeDue(Timer::Timer1, at(1000)));
    EXPECT_FALSE(timers.takeDue(Timer::Timer1, at(1999)));
    EXPECT_TRUE(timers.takeDue(Timer::Timer1, at(2000)));
    EXPECT_TRUE(timers.takeDue(Timer::Timer2, at(1000)));
}

TEST_F(ViewPolledTimers, MissedPeriodsAreServedOnceAndThePeriodRestartsThere) {
    timers.setEnabled(Timer::Timer1, true, at(0));
    EXPECT_TRUE(timers.takeDue(Timer::Timer1, at(5'500)));
    EXPECT_FALSE(timers.takeDue(Timer::Timer1, at(5'500)));
    EXPECT_FALSE(timers.takeDue(Timer::Timer1, at(6'499)));
    EXPECT_TRUE(timers.takeDue(Timer::Timer1, at(6'500)));
}

TEST_F(ViewPolledTimers, EnablingAgainAfterDisablingStartsAFreshPeriod) {
    timers.setEnabled(Timer::Timer2, true, at(0));
    timers.setEnabled(Timer::Timer2, false, at(400));
    timers.setEnabled(Timer::Timer2, true, at(450));
    EXPECT_FALSE(timers.takeDue(Timer::Timer2, at(500)));
    EXPECT_TRUE(timers.takeDue(Timer::Timer2, at(950)));
}

} // namespace
} // namespace trelin::view
