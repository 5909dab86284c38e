#include "platform/linux/LinuxProcessService.h"

#include "platform/linux/LinuxFileStatus.h"

#include <charconv>
#include <climits>
#include <csignal>
#include <cstdint>
#include <dirent.h>
#include <limits>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace trelin::platform {
namespace {

std::optional<ProcessId> processIdOf(std::string_view name) {
    ProcessId pid = 0;
    const auto* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data(), end, pid);
    if (error != std::errc() || stop != end || pid == 0) {
        return std::nullopt;
    }
    return pid;
}

} // namespace

std::vector<ProcessId> LinuxProcessService::processIds() {
    std::vector<ProcessId> ids;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return ids;
    }
    while (const dirent* item = ::readdir(proc)) {
        if (const auto pid = processIdOf(item->d_name)) {
            ids.push_back(*pid);
        }
    }
    ::closedir(proc);
    return ids;
}

std::string LinuxProcessService::executablePath(ProcessId pid) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(PATH_MAX, '\0');
    const auto length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return {};
    }
    target.resize(static_cast<std::size_t>(length));
    // The link names the path the executable had when it started. It counts only while that path
    // still holds the same file: a deleted ("... (deleted)") or replaced executable gives "".
    struct stat running {};
    struct stat onDisk {};
    if (::stat(link.c_str(), &running) != 0 || ::stat(target.c_str(), &onDisk) != 0 ||
        running.st_dev != onDisk.st_dev || running.st_ino != onDisk.st_ino) {
        return {};
    }
    return target;
}

std::optional<FileStamp> LinuxProcessService::executableStamp(ProcessId pid) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    struct stat running {};
    if (::stat(link.c_str(), &running) != 0) {
        return std::nullopt;
    }
    return stampOfStatus(running);
}

ProcessId LinuxProcessService::currentProcess() {
    return static_cast<ProcessId>(::getpid());
}

bool LinuxProcessService::terminate(ProcessId pid) {
    // 0 and ids past the range of pid_t would signal a whole process group, or every process.
    if (pid == 0 || pid > static_cast<ProcessId>(std::numeric_limits<pid_t>::max())) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

} // namespace trelin::platform
