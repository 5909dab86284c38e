#include "platform/FileClock.h"
#include "platform/win32/Win32FileFacts.h"

namespace trelin::platform {

std::int64_t changeTimeFloorNow() {
    // The time of the last tick, as NTFS stamps its files with.
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    return nanosecondsSince1970(ticks) - 1'000'000'000;
}

} // namespace trelin::platform
