#include "engine/ElapsedClock.h"

#include <cstring>

namespace trelin::engine {
namespace {

std::string twoDigits(std::int64_t number) {
    std::string text = std::to_string(number);
    return text.size() == 1 ? "0" + text : text;
}

} // namespace

void ElapsedClock::reset() {
    m_ClockSeconds = 0;
    m_ClockMinutes = 0;
    m_ClockHours = 0;
}

std::string ElapsedClock::tick() {
    if (++m_ClockSeconds > 59) {
        m_ClockSeconds = 0;
        ++m_ClockMinutes;
    }
    if (m_ClockMinutes > 59) {
        m_ClockMinutes = 0;
        ++m_ClockHours;
    }
    return caption(m_ClockHours, m_ClockMinutes, m_ClockSeconds);
}

std::string ElapsedClock::caption(std::int64_t hours, int minutes, int seconds) {
    return "Elapsed : " + twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds);
}

void ActivityBanner::reset() {
    m_BannerStep = 0;
}

std::optional<std::string> ActivityBanner::tick() {
    const int dots = static_cast<int>(std::strlen(BannerDots));
    if (m_BannerStep == dots + 1) {
        m_BannerStep = 0;
        return std::nullopt;
    }
    std::string text = BannerText;
    text.append(static_cast<std::size_t>(m_BannerStep), '.');
    ++m_BannerStep;
    return text;
}

} // namespace trelin::engine
