#pragma once

#include <cstddef>
#include <functional>

namespace trelin::signatures {

// The threads a load may use at once: the cores, and no more than a few, as the steps between
// its parallel ones soon bound it.
std::size_t loadThreads();

// Calls `work(i)` for every i below `count`, each once, on the calling thread and on up to
// `threads - 1` more (fewer when the system gives fewer), and returns once every call is done.
// What a call raised is raised here, after the others have ended; the calls not yet begun by
// then are left out.
void inParallel(std::size_t count, std::size_t threads,
                const std::function<void(std::size_t)>& work);

} // namespace trelin::signatures
