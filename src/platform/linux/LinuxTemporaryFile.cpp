// The temporary files through which a move by copy and a replacement write: a new file seen by
// nobody until it is whole on disk (no name at all where the file system allows, else a name
// the next opening of the folder recognises), filled, then given its final name. A crash leaves
// no half-written file under a real name.

#include "platform/linux/LinuxTemporaryFile.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace trelin::platform {
namespace {

constexpr std::string_view TemporaryPrefix = ".trelin-move-";
constexpr std::string_view TemporarySuffix = ".tmp";

bool writeAll(int to, std::string_view content) {
    while (!content.empty()) {
        const auto put = ::write(to, content.data(), content.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// The name of a temporary file of this process that removeStaleTemporaries recognises.
std::string temporaryName() {
    static unsigned made = 0;
    return std::string(TemporaryPrefix) + std::to_string(::getpid()) + "-" +
           std::to_string(made++) + std::string(TemporarySuffix);
}

} // namespace

bool copyContent(int from, int to) {
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const auto got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        if (!writeAll(to, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            return false;
        }
    }
}

bool createTemporaryFile(int folder, unsigned mode, Descriptor& file, std::string& name) {
    name.clear();
    file = Descriptor(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    for (int attempt = 0; !file.valid() && attempt < 100; ++attempt) {
        name = temporaryName();
        file = Descriptor(
            ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!file.valid()) {
            name.clear();
            if (errno != EEXIST) {
                return false;
            }
        }
    }
    if (!file.valid()) {
        return false;
    }
    if ((mode & 07777) != 0600 && ::fchmod(file.get(), mode & 07777) != 0) {
        if (!name.empty()) {
            ::unlinkat(folder, name.c_str(), 0);
            name.clear();
        }
        file.close();
        return false;
    }
    return true;
}

int linkUnnamed(int file, int folder, const char* name) {
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    int linked = ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) {
        // No /proc: the same by the descriptor itself, which needs the right to.
        linked = ::linkat(file, "", folder, name, AT_EMPTY_PATH);
    }
    return linked;
}

LinuxReplaceSteps::LinuxReplaceSteps(int folder, std::string name, unsigned mode,
                                     std::string_view content)
    : m_folder(folder), m_name(std::move(name)), m_mode(mode), m_content(content) {}

LinuxReplaceSteps::LinuxReplaceSteps(int folder, std::string name, unsigned mode, int source)
    : m_folder(folder), m_name(std::move(name)), m_mode(mode), m_source(source) {}

bool LinuxReplaceSteps::createTemporary() {
    return createTemporaryFile(m_folder, m_mode, m_temporary, m_temporaryName);
}

bool LinuxReplaceSteps::fillTemporary() {
    return m_source >= 0 ? copyContent(m_source, m_temporary.get())
                         : writeAll(m_temporary.get(), m_content);
}

bool LinuxReplaceSteps::flushTemporary() {
    return ::fsync(m_temporary.get()) == 0;
}

bool LinuxReplaceSteps::replaceWithTemporary() {
    // A file without a name cannot be linked over another: it gets a temporary name first.
    for (int attempt = 0; m_temporaryName.empty() && attempt < 100; ++attempt) {
        std::string name = temporaryName();
        if (linkUnnamed(m_temporary.get(), m_folder, name.c_str()) == 0) {
            m_temporaryName = std::move(name);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    if (m_temporaryName.empty() ||
        ::renameat(m_folder, m_temporaryName.c_str(), m_folder, m_name.c_str()) != 0) {
        return false;
    }
    m_temporaryName.clear();
    m_temporary.close();
    return true;
}

bool LinuxReplaceSteps::flushFolder() {
    return ::fsync(m_folder) == 0;
}

void LinuxReplaceSteps::discardTemporary() {
    if (!m_temporaryName.empty()) {
        ::unlinkat(m_folder, m_temporaryName.c_str(), 0);
        m_temporaryName.clear();
    }
    m_temporary.close();
}

void removeStaleTemporaries(int folder) {
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return;
    }
    while (const dirent* item = ::readdir(dir)) {
        std::string_view name = item->d_name;
        if (!name.starts_with(TemporaryPrefix) || !name.ends_with(TemporarySuffix)) {
            continue;
        }
        name.remove_prefix(TemporaryPrefix.size());
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error != std::errc() || end == name.data() || *end != '-' || pid <= 0) {
            continue;
        }
        // A move still running in another process keeps its file.
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            ::unlinkat(::dirfd(dir), item->d_name, 0);
        }
    }
    ::closedir(dir);
}

} // namespace trelin::platform
