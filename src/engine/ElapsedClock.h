#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace trelin::engine {

// The caption of the elapsed time: "Elapsed : 00:01:00", the hours not limited (after
// 99 hours they take three digits).
std::string elapsedCaption(std::chrono::seconds elapsed);

// The activity banner of the counting pass: "Sedang Menganalisa, Harap Tunggu" with zero to four
// dots, one more each tick of its timer; every sixth tick leaves the status as it is and restarts.
class ActivityBanner {
public:
    void reset();
    // The new caption of status, or nothing on the tick that leaves it unchanged.
    std::optional<std::string> tick();

private:
    int m_bannerStep = 0;
};

inline constexpr const char* BannerText = "Sedang Menganalisa, Harap Tunggu";
inline constexpr const char* BannerDots = "....";

} // namespace trelin::engine
