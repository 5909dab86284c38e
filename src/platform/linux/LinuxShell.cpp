#include "platform/linux/LinuxShell.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trelin::platform {

bool startDetached(const std::vector<std::string>& arguments, int waitMs) {
    if (arguments.empty()) {
        return false;
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            ::_exit(1);
        }
        if (grandchild != 0) {
            // Its end, when it comes within waitMs: a failure is reported as the exit status.
            for (int waited = 0; waited < waitMs; waited += 10) {
                int status = 0;
                const pid_t ended = ::waitpid(grandchild, &status, WNOHANG);
                if (ended == grandchild) {
                    ::_exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 2);
                }
                const timespec pause{0, 10'000'000};
                ::nanosleep(&pause, nullptr);
            }
            ::_exit(0); // still running: it goes on without us, adopted by init
        }
        const int nothing = ::open("/dev/null", O_RDWR);
        if (nothing >= 0) {
            ::dup2(nothing, STDIN_FILENO);
            ::dup2(nothing, STDOUT_FILENO);
            ::dup2(nothing, STDERR_FILENO);
        }
        ::execvp(argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

bool LinuxShell::openAddress(const std::string& address) {
    // xdg-open ends at once when it finds nothing to open the address with (exit status 3 or 4);
    // a browser it started goes on after it.
    return startDetached({"xdg-open", address}, 1500);
}

bool LinuxShell::runScript(const std::string& path) {
    return startDetached({"/bin/sh", path});
}

} // namespace trelin::platform
