#include "support/ChildProcess.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace trelin::testing {

ChildProcess::ChildProcess(const std::string& executable, const std::string& argument) {
    std::string program = executable;
    std::string first = argument;
    char* argv[] = {program.data(), first.data(), nullptr};
    if (::posix_spawn(&m_pid, executable.c_str(), nullptr, nullptr, argv, environ) != 0) {
        throw std::runtime_error("cannot start " + executable);
    }
}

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

bool ChildProcess::waitUntilRunning(const std::string& executable) const {
    const std::string link = "/proc/" + std::to_string(m_pid) + "/exe";
    for (int attempt = 0; attempt < 2000; ++attempt) {
        std::string target(PATH_MAX, '\0');
        const auto length = ::readlink(link.c_str(), target.data(), target.size());
        if (length > 0 && target.substr(0, static_cast<std::size_t>(length)) == executable) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace trelin::testing
