#pragma once

#include <string>
#include <string_view>

namespace trelin::testing {

// The parts one after the other. Tests build names and lines with it rather than with
// `"literal" + std::string(...)`, whose insert at the front GCC 12 at -O3 reports as an
// overlapping copy (-Wrestrict) that cannot happen.
template <class... Parts> std::string joined(const Parts&... parts) {
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

} // namespace trelin::testing
