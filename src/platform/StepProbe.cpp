/*
 * Keeps one process-wide probe in an atomic pointer, which passStep calls on the thread that
 * passes the step.
 */
#include "platform/StepProbe.h"

#include <atomic>

namespace trelin::platform {
namespace {

std::atomic<StepProbe> probe{nullptr};

} // namespace

StepProbe setStepProbe(StepProbe next) {
    return probe.exchange(next);
}

void passStep(const char* step) {
    // Loaded once, so a concurrent reset to null cannot slip in between test and call.
    if (const auto current = probe.load(std::memory_order_relaxed)) {
        current(step);
    }
}

} // namespace trelin::platform
