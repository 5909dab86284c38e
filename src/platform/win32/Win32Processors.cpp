/*
 * Counts the processors this process may run on by its affinity mask, with the hardware count as
 * fallback.
 */
#include "platform/Processors.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>
#include <windows.h>

namespace trelin::platform {

std::size_t usableProcessors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process)));
    }
    // hardware_concurrency may give 0 when it cannot tell.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace trelin::platform
