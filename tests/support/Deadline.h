#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>

namespace trelin::testing {

// Ends the test program with a failure, naming the test, when the test that made it is still
// running `limit` after it began: for tests of threads, where a fault shows as a wait that
// never ends, so they fail on their own rather than wait for CTest's timeout. A test that hangs
// cannot be unwound, so the program ends at once (exit code 1) after saying which test hung.
class Deadline {
public:
    explicit Deadline(std::chrono::seconds limit) : m_watch([this, limit] { watch(limit); }) {}
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline() {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_wake.notify_one();
        m_watch.join();
    }

private:
    void watch(std::chrono::seconds limit) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = test != nullptr
                                     ? std::string(test->test_suite_name()) + "." + test->name()
                                     : std::string("a test");
        std::unique_lock lock(m_mutex);
        if (!m_wake.wait_for(lock, limit, [this] { return m_finished; })) {
            std::fprintf(stderr, "FAILED: %s is still running after its deadline of %lld s\n",
                         name.c_str(), static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    std::thread m_watch; // last: it starts once the members it uses are made
};

} // namespace trelin::testing
