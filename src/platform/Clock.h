#pragma once

#include <chrono>

namespace trelin::platform {

struct LocalDate {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
};

// Today's date on the machine's local calendar, and the steady time that measures how long
// something took; tests put in a clock of their own.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDate today() = 0;
    virtual std::chrono::steady_clock::time_point steadyNow() = 0;
};

} // namespace trelin::platform
