/*
 * Threads draw indexes from one shared atomic counter, so no index is handed out twice and a slow
 * call holds up only its own thread.
 */
#include "signatures/InParallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace trelin::signatures {

std::size_t loadThreads() {
    constexpr std::size_t Most = 8;
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, Most);
}

void inParallel(std::size_t count, std::size_t threads,
                const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (!failure) {
                    failure = std::current_exception();
                }
                next = count; // no call begins after a failure
            }
        }
    };
    std::vector<std::thread> helpers;
    // Starts at 1 because the calling thread works too: 3 calls with 8 threads start 2 helpers.
    for (std::size_t i = 1; i < std::min(threads, count); ++i) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break; // fewer threads: the others make the rest of the calls
        }
    }
    run();
    // The helpers use this function's locals by reference, so they must end before it returns;
    // after that, failure needs no lock.
    for (auto& helper : helpers) {
        helper.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace trelin::signatures
