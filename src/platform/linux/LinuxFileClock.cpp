/*
 * Gives the coarse wall clock in nanoseconds, set back by one second.
 */
#include "platform/FileClock.h"

#include <ctime>

namespace trelin::platform {

std::int64_t changeTimeFloorNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // 5 s and 7 ns give 4'000'000'007.
    return (static_cast<std::int64_t>(now.tv_sec) - 1) * 1'000'000'000 + now.tv_nsec;
}

} // namespace trelin::platform
