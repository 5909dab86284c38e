#pragma once

namespace trelin::platform {

struct LocalDate {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
};

// Today's date on the machine's local calendar; tests put in a clock of their own.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDate today() = 0;
};

} // namespace trelin::platform
