/*
 * Checks when PolledTimers reports a timer as due, using made-up time points so that no test has
 * to wait. The tests switch timers on or off at one time and ask takeDue at others. A true answer
 * uses up the period, so the order of the calls matters.
 */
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
    EXPECT_FALSE(timers.takeDue(Timer::ElapsedClock, at(0)));
    EXPECT_FALSE(timers.takeDue(Timer::Banner, at(100'000)));
    timers.setEnabled(Timer::ElapsedClock, true, at(0));
    timers.setEnabled(Timer::ElapsedClock, false, at(10));
    EXPECT_FALSE(timers.takeDue(Timer::ElapsedClock, at(5'000)));
}

TEST_F(ViewPolledTimers, FallsDueOncePerPeriodFromEnabling) {
    timers.setEnabled(Timer::ElapsedClock, true, at(0));
    timers.setEnabled(Timer::Banner, true, at(0));
    EXPECT_FALSE(timers.takeDue(Timer::ElapsedClock, at(999)));
    EXPECT_FALSE(timers.takeDue(Timer::Banner, at(499)));
    EXPECT_TRUE(timers.takeDue(Timer::Banner, at(500)));
    // The same instant again: the call before has already taken this period.
    EXPECT_FALSE(timers.takeDue(Timer::Banner, at(500)));
    EXPECT_TRUE(timers.takeDue(Timer::ElapsedClock, at(1000)));
    EXPECT_FALSE(timers.takeDue(Timer::ElapsedClock, at(1999)));
    EXPECT_TRUE(timers.takeDue(Timer::ElapsedClock, at(2000)));
    // Banner was last taken at 500, so it is due at 1000, although the other timer has already
    // been asked about 2000.
    EXPECT_TRUE(timers.takeDue(Timer::Banner, at(1000)));
}

TEST_F(ViewPolledTimers, MissedPeriodsAreServedOnceAndThePeriodRestartsThere) {
    timers.setEnabled(Timer::ElapsedClock, true, at(0));
    // Five whole periods have passed but only one is served, and the next ends at 6500, not 6000.
    EXPECT_TRUE(timers.takeDue(Timer::ElapsedClock, at(5'500)));
    EXPECT_FALSE(timers.takeDue(Timer::ElapsedClock, at(5'500)));
    EXPECT_FALSE(timers.takeDue(Timer::ElapsedClock, at(6'499)));
    EXPECT_TRUE(timers.takeDue(Timer::ElapsedClock, at(6'500)));
}

TEST_F(ViewPolledTimers, EnablingAgainAfterDisablingStartsAFreshPeriod) {
    timers.setEnabled(Timer::Banner, true, at(0));
    timers.setEnabled(Timer::Banner, false, at(400));
    // The 400 ms from before are dropped; had they counted, 500 would be due.
    timers.setEnabled(Timer::Banner, true, at(450));
    EXPECT_FALSE(timers.takeDue(Timer::Banner, at(500)));
    EXPECT_TRUE(timers.takeDue(Timer::Banner, at(950)));
}

} // namespace
} // namespace trelin::view
