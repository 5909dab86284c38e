#include "platform/linux/LinuxCopyMove.h"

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

namespace trelin::platform {
namespace {

constexpr std::string_view TemporaryPrefix = ".trelin-move-";
constexpr std::string_view TemporarySuffix = ".tmp";
constexpr std::string_view HoldPrefix = ".trelin-hold-";

// Whether anyone but this program's user may rename entries of the folder: then an entry may be
// swapped between a look at it and a change to it.
bool othersMayChange(int folder) {
    struct stat status {};
    const int found = folder == AT_FDCWD ? ::stat(".", &status) : ::fstat(folder, &status);
    return found != 0 || status.st_uid != ::geteuid() ||
           (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The stamp with the change time left out: a rename of our own changes it.
FileStamp withoutChangeTime(FileStamp stamp) {
    stamp.changedNs = 0;
    return stamp;
}

Change missingOrFailed() {
    return errno == ENOENT ? Change::Missing : Change::Failed;
}

bool copyContent(int from, int to) {
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const auto got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        std::size_t written = 0;
        while (written < static_cast<std::size_t>(got)) {
            const auto put =
                ::write(to, buffer.data() + written, static_cast<std::size_t>(got) - written);
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            written += static_cast<std::size_t>(put);
        }
    }
}

// A private folder beside the entries of `folder`, made for one removal; nothing when it cannot
// be made.
struct HoldFolder {
    std::string name;
    Descriptor descriptor;
};

std::optional<HoldFolder> makeHoldFolder(int folder) {
    static unsigned made = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name =
            std::string(HoldPrefix) + std::to_string(::getpid()) + "-" + std::to_string(made++);
        if (::mkdirat(folder, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return std::nullopt;
        }
        Descriptor opened(
            ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!opened.valid() || ::fstat(opened.get(), &status) != 0 ||
            status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
            return std::nullopt; // not the folder just made: someone else's, left alone
        }
        return HoldFolder{std::move(name), std::move(opened)};
    }
    return std::nullopt;
}

} // namespace

Change removeIfSame(int folder, const std::string& name, const FileStamp& expected) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return missingOrFailed();
    }
    if (!sameVersion(expected, stampOfStatus(status))) {
        return Change::Changed;
    }
    if (!othersMayChange(folder)) {
        // Nobody else can rename in the folder: what was just looked at is what goes.
        return ::unlinkat(folder, name.c_str(), 0) == 0 ? Change::Done : missingOrFailed();
    }
    auto hold = makeHoldFolder(folder);
    if (!hold) {
        return Change::Failed;
    }
    const int held = hold->descriptor.get();
    Change outcome = Change::Failed;
    if (::renameat(folder, name.c_str(), held, name.c_str()) != 0) {
        outcome = missingOrFailed();
    } else if (::fstatat(held, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
               sameVersion(withoutChangeTime(expected), withoutChangeTime(stampOfStatus(status)))) {
        outcome = ::unlinkat(held, name.c_str(), 0) == 0 ? Change::Done : Change::Failed;
        if (outcome == Change::Failed) {
            ::renameat2(held, name.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
        }
    } else {
        // Another file was renamed into its place after the look: it goes back untouched.
        outcome = Change::Changed;
        if (::renameat2(held, name.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0) {
            return Change::Failed; // its name is taken now: it stays in the private folder
        }
    }
    ::unlinkat(folder, hold->name.c_str(), AT_REMOVEDIR);
    return outcome;
}

LinuxCopyMoveSteps::LinuxCopyMoveSteps(int sourceFolder, std::string sourceName,
                                       int destinationFolder, std::string destinationName)
    : m_sourceFolder(sourceFolder), m_sourceName(std::move(sourceName)),
      m_destinationFolder(destinationFolder), m_destinationName(std::move(destinationName)) {}

Change LinuxCopyMoveSteps::openSource(FileStamp& opened) {
    // O_NONBLOCK: a source swapped for a FIFO must not hang the open; its stamp then tells.
    m_source = Descriptor(::openat(m_sourceFolder, m_sourceName.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!m_source.valid()) {
        return errno == ELOOP ? Change::Changed : missingOrFailed();
    }
    struct stat status {};
    if (::fstat(m_source.get(), &status) != 0) {
        return Change::Failed;
    }
    opened = stampOfStatus(status);
    return S_ISREG(status.st_mode) ? Change::Done : Change::Changed;
}

bool LinuxCopyMoveSteps::createTemporary() {
    m_temporary =
        Descriptor(::openat(m_destinationFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (m_temporary.valid()) {
        return true;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(TemporaryPrefix) + std::to_string(::getpid()) + "-" +
                           std::to_string(attempt) + std::string(TemporarySuffix);
        m_temporary = Descriptor(::openat(m_destinationFolder, name.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (m_temporary.valid()) {
            m_temporaryName = std::move(name);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool LinuxCopyMoveSteps::copyToTemporary() {
    return copyContent(m_source.get(), m_temporary.get());
}

bool LinuxCopyMoveSteps::flushTemporary() {
    return ::fsync(m_temporary.get()) == 0;
}

Change LinuxCopyMoveSteps::publishTemporary() {
    int published = -1;
    if (m_temporaryName.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_temporary.get());
        published = ::linkat(AT_FDCWD, self.c_str(), m_destinationFolder, m_destinationName.c_str(),
                             AT_SYMLINK_FOLLOW);
        if (published != 0 && errno == ENOENT) {
            // No /proc: the same by the descriptor itself, which needs the right to.
            published = ::linkat(m_temporary.get(), "", m_destinationFolder,
                                 m_destinationName.c_str(), AT_EMPTY_PATH);
        }
    } else {
        published = ::renameat2(m_destinationFolder, m_temporaryName.c_str(), m_destinationFolder,
                                m_destinationName.c_str(), RENAME_NOREPLACE);
    }
    if (published != 0) {
        return errno == EEXIST ? Change::Exists : Change::Failed;
    }
    m_temporaryName.clear();
    if (!m_temporary.close()) {
        unpublish();
        return Change::Failed;
    }
    return Change::Done;
}

bool LinuxCopyMoveSteps::flushDestinationFolder() {
    return ::fsync(m_destinationFolder) == 0;
}

Change LinuxCopyMoveSteps::removeSource(const FileStamp& expected) {
    m_source.close();
    return removeIfSame(m_sourceFolder, m_sourceName, expected);
}

void LinuxCopyMoveSteps::discardTemporary() {
    if (!m_temporaryName.empty()) {
        ::unlinkat(m_destinationFolder, m_temporaryName.c_str(), 0);
        m_temporaryName.clear();
    }
    m_temporary.close();
}

void LinuxCopyMoveSteps::unpublish() {
    ::unlinkat(m_destinationFolder, m_destinationName.c_str(), 0);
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
