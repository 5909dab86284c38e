#pragma once

#include <cstddef>
#include <cstdint>

namespace trelin::platform {

// Tells the system that a large block about to be filled would be better served by large pages.
// Touching tens of megabytes page by page costs a fault every 4 KiB, which dominates reading
// and indexing a large signature database. Does nothing where the system has no such advice,
// and for blocks too small to hold a large page.
void adviseLargePages(const void* data, std::size_t bytes);

// The bytes of memory the machine has; 0 where the system does not tell.
std::uint64_t installedMemory();

} // namespace trelin::platform
