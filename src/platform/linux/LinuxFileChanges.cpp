// The LinuxFileSystem operations that change the file system: make, reset, delete and move.

#include "platform/Paths.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/PathAt.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace trelin::platform {
namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Changes the permission bits of the regular file `path` names, without following a link: the
// file is pinned with O_PATH first, so a link swapped in meanwhile is never followed.
bool setModeOfRegularFile(const std::string& path, mode_t mode) {
    const PathAt at(path, ParentLinks::Refuse);
    const Descriptor pinned(
        at.valid() ? ::openat(at.folder(), at.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (!pinned.valid()) {
        return false;
    }
    struct stat status {};
    if (::fstat(pinned.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const std::string viaDescriptor = "/proc/self/fd/" + std::to_string(pinned.get());
    return ::chmod(viaDescriptor.c_str(), mode) == 0;
}

enum class Rename : std::uint8_t { Done, Exists, CrossDevice, Failed };

// rename that never replaces: renameat2 with RENAME_NOREPLACE, or link and unlink where the
// file system does not offer it.
Rename renameNoReplace(const std::string& source, const std::string& destination) {
    const PathAt from(source, ParentLinks::Refuse);
    const PathAt to(destination, ParentLinks::Refuse);
    if (!from.valid() || !to.valid()) {
        return Rename::Failed;
    }
    if (::renameat2(from.folder(), from.name(), to.folder(), to.name(), RENAME_NOREPLACE) == 0) {
        return Rename::Done;
    }
    switch (errno) {
    case EEXIST:
        return Rename::Exists;
    case EXDEV:
        return Rename::CrossDevice;
    case EINVAL:
    case ENOSYS:
    case ENOTSUP:
        break;
    default:
        return Rename::Failed;
    }
    if (::linkat(from.folder(), from.name(), to.folder(), to.name(), 0) != 0) {
        return errno == EEXIST ? Rename::Exists
                               : (errno == EXDEV ? Rename::CrossDevice : Rename::Failed);
    }
    if (::unlinkat(from.folder(), from.name(), 0) != 0) {
        ::unlinkat(to.folder(), to.name(), 0);
        return Rename::Failed;
    }
    return Rename::Done;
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

// unlink at any path length; false (errno set) when it fails.
bool removeName(const std::string& path) {
    const PathAt at(path, ParentLinks::Refuse);
    return at.valid() && ::unlinkat(at.folder(), at.name(), 0) == 0;
}

void syncFolder(const std::string& folder) {
    const PathAt at(folder, ParentLinks::Refuse);
    const Descriptor dir(
        at.valid() ? ::openat(at.folder(), at.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    if (dir.valid()) {
        ::fsync(dir.get());
    }
}

// A name beside `destination` that nothing else uses, for the copy in progress.
std::string temporaryNameFor(const std::string& destination, int attempt) {
    return folderOf(destination) + "/.trelin-move-" + std::to_string(::getpid()) + "-" +
           std::to_string(attempt) + ".tmp";
}

// Copies the regular file or link `source` to a new temporary file beside `destination`,
// flushed to disk. Returns the temporary name, or "" on failure (nothing left behind).
std::string copyBesideDestination(const std::string& source, const struct stat& status,
                                  const std::string& destination) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = temporaryNameFor(destination, attempt);
        const PathAt from(source, ParentLinks::Refuse);
        const PathAt to(temporary, ParentLinks::Refuse);
        if (!from.valid() || !to.valid()) {
            return {};
        }
        if (S_ISLNK(status.st_mode)) {
            std::string target(PATH_MAX, '\0');
            const auto length =
                ::readlinkat(from.folder(), from.name(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
                return {};
            }
            target.resize(static_cast<std::size_t>(length));
            if (::symlinkat(target.c_str(), to.folder(), to.name()) == 0) {
                return temporary;
            }
            if (errno != EEXIST) {
                return {};
            }
            continue;
        }
        Descriptor out(
            ::openat(to.folder(), to.name(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!out.valid()) {
            if (errno == EEXIST) {
                continue;
            }
            return {};
        }
        // O_NONBLOCK: a source swapped for a FIFO since it was looked at must not hang the open;
        // the inode check below then refuses it.
        const Descriptor in(
            ::openat(from.folder(), from.name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        const bool copied = in.valid() && ::fstat(in.get(), &opened) == 0 &&
                            opened.st_ino == status.st_ino && opened.st_dev == status.st_dev &&
                            copyContent(in.get(), out.get()) && ::fsync(out.get()) == 0;
        if (!out.close() || !copied) {
            ::unlinkat(to.folder(), to.name(), 0);
            return {};
        }
        return temporary;
    }
    return {};
}

} // namespace

Change LinuxFileSystem::makeFolder(const std::string& path, unsigned mode) {
    const PathAt at(path, ParentLinks::Refuse);
    if (at.valid() && ::mkdirat(at.folder(), at.name(), static_cast<mode_t>(mode)) == 0) {
        return Change::Done;
    }
    return errno == EEXIST ? Change::Exists : Change::Failed;
}

bool LinuxFileSystem::resetAttributes(const std::string& path) {
    const PathAt at(path, ParentLinks::Refuse);
    struct stat status {};
    if (!at.valid() || ::fstatat(at.folder(), at.name(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode)) {
        return false;
    }
    return setModeOfRegularFile(path, (status.st_mode & 07777) | S_IRUSR | S_IWUSR);
}

Change LinuxFileSystem::deleteFile(const std::string& path) {
    if (removeName(path)) {
        return Change::Done;
    }
    return errno == ENOENT ? Change::Missing : Change::Failed;
}

Change LinuxFileSystem::moveFile(const std::string& source, const std::string& destination,
                                 unsigned mode) {
    struct stat status {};
    {
        const PathAt at(source, ParentLinks::Refuse);
        if (!at.valid() || ::fstatat(at.folder(), at.name(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno == ENOENT ? Change::Missing : Change::Failed;
        }
    }
    if (S_ISDIR(status.st_mode)) {
        return Change::Failed; // a folder put where the file was is never taken for it
    }
    Rename moved = renameNoReplace(source, destination);
    if (moved == Rename::CrossDevice) {
        if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
            return Change::Failed;
        }
        const std::string temporary = copyBesideDestination(source, status, destination);
        if (temporary.empty()) {
            return Change::Failed;
        }
        moved = renameNoReplace(temporary, destination);
        if (moved != Rename::Done) {
            removeName(temporary);
            return moved == Rename::Exists ? Change::Exists : Change::Failed;
        }
        syncFolder(folderOf(destination));
        // The copy is whole on disk: only now does the source go. A source that cannot be
        // removed (read-only media) means the file was not moved; the copy is taken back.
        if (!removeName(source)) {
            removeName(destination);
            return Change::Failed;
        }
    }
    switch (moved) {
    case Rename::Done:
        if (S_ISREG(status.st_mode)) {
            setModeOfRegularFile(destination, static_cast<mode_t>(mode));
        }
        return Change::Done;
    case Rename::Exists:
        return Change::Exists;
    default:
        return Change::Failed;
    }
}

} // namespace trelin::platform
