#pragma once

#include <cstddef>

namespace trelin::platform {

// The processors this process may run on: its affinity, which a CPU set or `taskset` narrows
// below the machine's count. At least 1.
std::size_t usableProcessors();

} // namespace trelin::platform
