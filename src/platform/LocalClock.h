/*
 * Reads elapsed time from the standard steady clock, which setting the system's time never
 * disturbs.
 */
#pragma once

#include "platform/Clock.h"

namespace trelin::platform {

class LocalClock : public Clock {
public:
    LocalDate today() override;
    std::chrono::steady_clock::time_point steadyNow() override {
        return std::chrono::steady_clock::now();
    }
};

} // namespace trelin::platform
