/*
 * Starts real child processes for tests, watches them through /proc and tells how they ended. A
 * test starts a child, waits until /proc shows the expected executable, acts on it, then asks for
 * the signal that ended it. The m_reaped flag joins these steps: once the child has been waited
 * for, its pid may belong to another process and the destructor must leave it alone.
 */
#include "support/ChildProcess.h"

#include "support/TempDir.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace trelin::testing {

// argv needs writable strings, hence the local copies. A throw here skips the destructor, which
// matters because kill with a pid of -1 would signal every process the test may signal.
ChildProcess::ChildProcess(const std::string& executable, const std::string& argument) {
    std::string program = executable;
    std::string first = argument;
    char* argv[] = {program.data(), first.data(), nullptr};
    if (::posix_spawn(&m_pid, executable.c_str(), nullptr, nullptr, argv, environ) != 0) {
        throw std::runtime_error("cannot start " + executable);
    }
}

// The change of folder happens in the child before it runs the program, so the test's own working
// folder stays as it was.
ChildProcess::ChildProcess(int folder, const std::string& executable, const std::string& argument) {
    std::string program = executable;
    std::string first = argument;
    char* argv[] = {program.data(), first.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addfchdir_np(&actions, folder);
    // The result is kept so that the file actions are destroyed before a failure throws.
    const int failed = ::posix_spawn(&m_pid, executable.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + executable);
    }
}

// SIGKILL cannot be caught, so the wait that follows ends even for a sleeping child, and no zombie
// is left behind.
ChildProcess::~ChildProcess() {
    if (!m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

int ChildProcess::waitForSignal() {
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_reaped = true;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Polls up to 2000 times, 5 ms apart, so it gives up after about ten seconds. The comparison is by
// exact text, so `executable` must be the absolute, link-free path that /proc reports.
bool ChildProcess::waitUntilRunning(const std::string& executable) const {
    const std::string link = "/proc/" + std::to_string(m_pid) + "/exe";
    for (int attempt = 0; attempt < 2000; ++attempt) {
        std::string target(PATH_MAX, '\0');
        const auto length = ::readlink(link.c_str(), target.data(), target.size());
        // readlink writes no terminator and returns the length, so the buffer is cut to that
        // length before comparing.
        if (length > 0 && target.substr(0, static_cast<std::size_t>(length)) == executable) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool ChildProcess::waitUntilRunning(const platform::FileIdentity& file) const {
    const std::string link = "/proc/" + std::to_string(m_pid) + "/exe";
    for (int attempt = 0; attempt < 2000; ++attempt) {
        struct stat running {};
        // stat follows the /proc link to the running file itself, so a renamed executable still
        // matches by device and inode.
        if (::stat(link.c_str(), &running) == 0 &&
            platform::FileIdentity{running.st_dev, running.st_ino} == file) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

platform::FileIdentity identityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    return {status.st_dev, status.st_ino};
}

platform::FileStamp stampOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    // Seconds and the remainder become one count: 2 s and 5 ns give 2000000005.
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim)};
}

std::string copyOfSleep(const TempDir& dir, const std::string& relative) {
    namespace fs = std::filesystem;
    const std::string copy = dir / relative;
    fs::create_directories(fs::path(copy).parent_path());
    fs::copy_file("/bin/sleep", copy, fs::copy_options::overwrite_existing);
    // Replaces the copied mode with 0750: others get no access.
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return copy;
}

int killedBy(ChildProcess& child) {
    ::kill(child.pid(), SIGSTOP);
    // WNOWAIT leaves an ended child unreaped, so waitForSignal can still collect its status.
    // Without WSTOPPED, the call would block on a child that has merely stopped.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WSTOPPED | WNOWAIT) != 0 ||
        info.si_code == CLD_STOPPED) {
        return 0;
    }
    return child.waitForSignal();
}

} // namespace trelin::testing
