/*
 * Formats the elapsed-time caption and cycles the waiting banner, whose only state is its step.
 */
#include "engine/ElapsedClock.h"

#include <cstring>

namespace trelin::engine {
namespace {

std::string twoDigits(std::int64_t number) {
    std::string text = std::to_string(number);
    return text.size() == 1 ? "0" + text : text;
}

} // namespace

std::string elapsedCaption(std::chrono::seconds elapsed) {
    const auto seconds = elapsed.count();
    // For 3725 seconds, 3725 / 3600 is 1, 62 % 60 is 2 and 3725 % 60 is 5, giving 01:02:05.
    return "Elapsed : " + twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" +
           twoDigits(seconds % 60);
}

void ActivityBanner::reset() {
    m_bannerStep = 0;
}

std::optional<std::string> ActivityBanner::tick() {
    const int dots = static_cast<int>(std::strlen(BannerDots));
    // With four dots, steps 0 to 4 give text; step 5 gives none and returns to 0.
    if (m_bannerStep == dots + 1) {
        m_bannerStep = 0;
        return std::nullopt;
    }
    std::string text = BannerText;
    text.append(static_cast<std::size_t>(m_bannerStep), '.');
    ++m_bannerStep;
    return text;
}

} // namespace trelin::engine
