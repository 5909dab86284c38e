/*
 * Keeps a due time per timer, empty while the timer is off, and compares it with the time the
 * caller passes in.
 */
#include "view/PolledTimers.h"

namespace trelin::view {
namespace {

std::chrono::milliseconds intervalOf(Timer timer) {
    return std::chrono::milliseconds(timer == Timer::ElapsedClock ? ElapsedClockIntervalMs
                                                                  : BannerIntervalMs);
}

std::size_t slotOf(Timer timer) {
    return timer == Timer::ElapsedClock ? 0 : 1;
}

} // namespace

void PolledTimers::setEnabled(Timer timer, bool enabled, Clock::time_point now) {
    auto& due = m_due[slotOf(timer)];
    if (!enabled) {
        due.reset();
    } else if (!due) {
        // Enabling a running timer keeps its due time.
        due = now + intervalOf(timer);
    }
}

bool PolledTimers::takeDue(Timer timer, Clock::time_point now) {
    auto& due = m_due[slotOf(timer)];
    if (!due || now < *due) {
        return false;
    }
    // Counts from now, not from the missed time: a 1000 ms tick due at 1000 and taken at 3500 is
    // next due at 4500.
    due = now + intervalOf(timer);
    return true;
}

} // namespace trelin::view
