#pragma once

#include <chrono>

namespace trelin::engine {

// No system tells whether a stat or a folder's open will wait for the storage, but one that did
// takes a hundred times longer than one served from memory (a microsecond or two).
inline constexpr std::chrono::microseconds SlowMetadataAnswer{40};

// Runs `ask` and tells whether it took `slow` or longer.
template <typename Ask> bool tookAtLeast(std::chrono::nanoseconds slow, Ask&& ask) {
    const auto asked = std::chrono::steady_clock::now();
    ask();
    return std::chrono::steady_clock::now() - asked >= slow;
}

} // namespace trelin::engine
