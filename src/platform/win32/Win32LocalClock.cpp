/*
 * Gives today's date in the local time zone.
 */
#include "platform/LocalClock.h"

#include <ctime>

namespace trelin::platform {

LocalDate LocalClock::today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    // The C library counts years from 1900 and months from 0.
    return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

} // namespace trelin::platform
