#pragma once

#include "view/AntivirusView.h"

#include <array>
#include <chrono>
#include <optional>

namespace trelin::view {

// The two timers for a view without an event loop of its own: each yield asks which ticks
// have fallen due. A tick that fell due several times before a yield is served once, and the
// period then starts again from that yield, as the window's timers do.
class PolledTimers {
public:
    using Clock = std::chrono::steady_clock;

    void setEnabled(Timer timer, bool enabled, Clock::time_point now);

    // Whether the timer's tick is due at `now`; if so, its next period starts now.
    bool takeDue(Timer timer, Clock::time_point now);

private:
    std::array<std::optional<Clock::time_point>, 2> m_due;
};

} // namespace trelin::view
