#pragma once

#include <string>
#include <sys/types.h>

namespace trelin::testing {

// A real child process running `executable` with one argument, ended and reaped when the
// object goes (unless the test has reaped it already).
class ChildProcess {
public:
    ChildProcess(const std::string& executable, const std::string& argument);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    // Waits for the child to end; the signal that ended it, or 0 when it exited.
    int waitForSignal();
    // Waits until /proc shows the child running `executable` (it has passed exec).
    bool waitUntilRunning(const std::string& executable) const;

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

} // namespace trelin::testing
