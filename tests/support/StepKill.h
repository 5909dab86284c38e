#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace trelin::testing {

// Probes for platform::setStepProbe in the tests that end a process in the middle of an
// operation: a first run records the steps it passes, then a child for each step sets
// stepsLeft to that step's number and is killed when it gets there.
inline std::vector<std::string> stepsSeen;
inline int stepsLeft = 0;

inline void recordStep(const char* step) {
    stepsSeen.emplace_back(step);
}

inline void killAtStep(const char*) {
    if (--stepsLeft == 0) {
        std::raise(SIGKILL);
    }
}

} // namespace trelin::testing
