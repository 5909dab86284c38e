#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trelin::engine {

// The elapsed time of a scan, one second per tick of Timer1.
class ElapsedClock {
public:
    void reset();
    // Advances one second; returns the new caption of Label1 ("Elapsed : 00:01:00").
    std::string tick();

    static std::string caption(std::int64_t hours, int minutes, int seconds);

private:
    int m_ClockSeconds = 0;
    int m_ClockMinutes = 0;
    std::int64_t m_ClockHours = 0; // not limited: after 99 hours it takes three digits
};

// The activity banner of the counting pass: "Sedang Menganalisa, Harap Tunggu" with zero to four
// dots, one more each tick of Timer2; every sixth tick leaves the status as it is and restarts.
class ActivityBanner {
public:
    void reset();
    // The new caption of status, or nothing on the tick that leaves it unchanged.
    std::optional<std::string> tick();

private:
    int m_BannerStep = 0;
};

inline constexpr const char* BannerText = "Sedang Menganalisa, Harap Tunggu";
inline constexpr const char* BannerDots = "....";

} // namespace trelin::engine
