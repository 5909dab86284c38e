/*
 * Counts the processors the calling thread's affinity mask allows, which taskset or a cpuset can
 * make fewer than the machine has.
 */
#include "platform/Processors.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace trelin::platform {

std::size_t usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<std::size_t>(CPU_COUNT(&set));
    }
    // Reached when the mask cannot be read, as with more processors than cpu_set_t holds;
    // hardware_concurrency() may give 0, hence the floor of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace trelin::platform
