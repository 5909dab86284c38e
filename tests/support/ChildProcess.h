#pragma once

#include "platform/FileStamp.h"

#include <string>
#include <sys/types.h>

namespace trelin::testing {

class TempDir;

// A runnable copy of /bin/sleep at `relative` in the folder (made as needed), so a child can
// run an executable of the test's own; an earlier copy there is replaced.
std::string copyOfSleep(const TempDir& dir, const std::string& relative);

// A real child process running `executable` with one argument, ended and reaped when the
// object goes (unless the test has reaped it already).
class ChildProcess {
public:
    ChildProcess(const std::string& executable, const std::string& argument);
    // Started in the folder held open by `folder`, where a relative `executable` is looked up:
    // a folder of any depth.
    ChildProcess(int folder, const std::string& executable, const std::string& argument);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    // Waits for the child to end; the signal that ended it, or 0 when it exited.
    int waitForSignal();
    // Waits until /proc shows the child running `executable` (it has passed exec).
    bool waitUntilRunning(const std::string& executable) const;
    // Waits until /proc shows the child running the file `file`, whatever its name.
    bool waitUntilRunning(const platform::FileIdentity& file) const;

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// The device and inode of the file a path names (links followed); throws when there is none.
platform::FileIdentity identityOf(const std::string& path);
// The whole stamp (identity, length, modification and change time) of that file.
platform::FileStamp stampOf(const std::string& path);

// 0 while the child still runs, otherwise the signal that ended it. A running child is stopped
// (SIGSTOP can be neither caught nor ignored) and killed when the test ends; a child already
// killed is dying of SIGKILL and drops the SIGSTOP.
int killedBy(ChildProcess& child);

} // namespace trelin::testing
