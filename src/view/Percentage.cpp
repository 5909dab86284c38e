#include "view/Percentage.h"

#include <cmath>
#include <limits>

namespace trelin::view {

std::optional<std::int16_t> roundedPercentage(double done, double total) {
    if (total == 0) {
        return std::nullopt;
    }
    const double product = (100.0 / total) * done;
    // std::nearbyint rounds halves to even in the default rounding mode.
    const double rounded = std::nearbyint(product);
    if (!(rounded >= std::numeric_limits<std::int16_t>::min() &&
          rounded <= std::numeric_limits<std::int16_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(rounded);
}

} // namespace trelin::view
