#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace trelin::engine {

// Lets a thread sleep until a condition on shared atomics holds, and lets the thread that
// changes them wake it. Ringing costs one atomic add while nobody waits.
//
// std::atomic::wait would do, but where the standard library has no futex (MinGW's, for one)
// it is built on a shared pool of condition variables that loses wake-ups.
class Doorbell {
public:
    // Returns once `ready()` is true. `ready` reads only atomics that the other thread changes
    // before ringing.
    template <typename Ready> void waitUntil(Ready ready) {
        if (ready()) {
            return;
        }
        m_waiters.fetch_add(1, std::memory_order_acq_rel);
        {
            std::unique_lock lock(m_mutex);
            m_bell.wait(lock, ready);
        }
        m_waiters.fetch_sub(1, std::memory_order_release);
    }

    // Call after the change. Both sides update the waiter count, so one comes after the other:
    // a ring after the waiter's add sees the waiter; a waiter after the ring's add sees the
    // change, which came before it.
    void ring() {
        if (m_waiters.fetch_add(0, std::memory_order_acq_rel) == 0) {
            return;
        }
        // Taking the mutex puts this after a waiter's last test of `ready`, or before its first.
        { const std::lock_guard lock(m_mutex); }
        m_bell.notify_all();
    }

private:
    std::atomic<int> m_waiters{0};
    std::mutex m_mutex;
    std::condition_variable m_bell;
};

} // namespace trelin::engine
