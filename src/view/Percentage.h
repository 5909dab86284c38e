#pragma once

#include <cstdint>
#include <optional>

namespace trelin::view {

// (100 / total) x done in double precision, turned into a 16-bit integer by taking the nearest
// integer with halves going to the even neighbour (12.5 gives 12, 37.5 gives 38). Nothing when
// the total is 0 or the result leaves the 16-bit range.
std::optional<std::int16_t> roundedPercentage(double done, double total);

} // namespace trelin::view
