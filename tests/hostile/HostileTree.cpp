/*
 * Makes and inspects the entries of a test tree, and removes whole trees, with system calls
 * relative to an open folder. A TreeFolder owns one descriptor, and making a subfolder yields
 * another TreeFolder, so a deep tree is built by replacing one with the next. The full path is
 * carried along as text for results and messages and may outgrow what the kernel accepts; only the
 * path constructor and socket pass it to a system call. The makers throw on failure except device,
 * which returns false, while has, isLink and mode answer false or 0. removeTree works without a
 * TreeFolder and gives up quietly when a step fails.
 */
#include "HostileTree.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace trelin::hostile {
namespace {

// The reason in the message comes from errno as it stands when this runs.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// A write may take less than it was given: if 4 of 10 bytes go out, the next round starts at the
// fifth with 6 left. A call interrupted by a signal is repeated, and empty content makes no call
// at all.
void writeAll(int fd, std::string_view content, const std::string& path) {
    while (!content.empty()) {
        const auto put = ::write(fd, content.data(), content.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot write", path);
        }
        content.remove_prefix(static_cast<std::size_t>(put));
    }
}

} // namespace

// O_PATH gives a descriptor that serves as a starting point for the calls ending in "at" but
// cannot list the folder. It needs no read permission on the folder itself.
TreeFolder::TreeFolder(const std::string& path)
    : m_fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), m_path(path) {
    if (m_fd < 0) {
        fail("cannot open the folder", path);
    }
}

TreeFolder::TreeFolder(TreeFolder&& other) noexcept
    : m_fd(other.m_fd), m_path(std::move(other.m_path)) {
    // Ownership has moved, so the destructor of the emptied object must not close the descriptor.
    other.m_fd = -1;
}

TreeFolder& TreeFolder::operator=(TreeFolder&& other) noexcept {
    if (this != &other) {
        // Closing the old descriptor here is what lets `folder = folder.folder("d")` go down 1500
        // levels with no more than two open at once.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

TreeFolder::~TreeFolder() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::string TreeFolder::operator/(std::string_view name) const {
    return m_path + "/" + std::string(name);
}

TreeFolder TreeFolder::folder(std::string_view name) const {
    const std::string n(name);
    // Anything that already has this name passes here; if it is not a folder, O_DIRECTORY makes
    // the open below fail.
    if (::mkdirat(m_fd, n.c_str(), 0755) != 0 && errno != EEXIST) {
        fail("cannot make the folder", *this / name);
    }
    // Starts from the private empty object, because the public constructor opens by full path and
    // would fail beyond PATH_MAX.
    TreeFolder opened;
    opened.m_fd = ::openat(m_fd, n.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    opened.m_path = *this / name;
    if (opened.m_fd < 0) {
        fail("cannot open the folder", opened.m_path);
    }
    return opened;
}

std::string TreeFolder::file(std::string_view name, std::string_view content) const {
    const std::string full = *this / name;
    // An existing file is emptied first, while an existing link makes the open fail, so its target
    // is not overwritten.
    const int fd = ::openat(m_fd, std::string(name).c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        fail("cannot make the file", full);
    }
    writeAll(fd, content, full);
    ::close(fd);
    return full;
}

std::string TreeFolder::sparseFile(std::string_view name, std::uint64_t length,
                                   std::string_view head) const {
    const std::string full = *this / name;
    const int fd = ::openat(m_fd, std::string(name).c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        fail("cannot make the file", full);
    }
    writeAll(fd, head, full);
    // Extending leaves a hole that reads as zeros and needs hardly any disk space. With a length
    // of 4 GiB + 2 and the head "ob", only 2 bytes are written. A length below the head's would
    // cut the head off.
    const bool extended = ::ftruncate(fd, static_cast<off_t>(length)) == 0;
    ::close(fd);
    if (!extended) {
        fail("cannot extend", full);
    }
    return full;
}

// The target is stored as plain text and not looked up, so it may be missing or be made later. A
// relative one counts from the folder holding the link.
std::string TreeFolder::link(std::string_view name, std::string_view target) const {
    if (::symlinkat(std::string(target).c_str(), m_fd, std::string(name).c_str()) != 0) {
        fail("cannot make the link", *this / name);
    }
    return *this / name;
}

std::string TreeFolder::fifo(std::string_view name) const {
    if (::mkfifoat(m_fd, std::string(name).c_str(), 0644) != 0) {
        fail("cannot make the FIFO", *this / name);
    }
    return *this / name;
}

std::string TreeFolder::socket(std::string_view name) const {
    const std::string full = *this / name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // bind has no form relative to a folder, so the whole path must fit. Using >= keeps one byte
    // for the closing zero, which the zeroed address supplies: where sun_path has 108 bytes, 107
    // is the longest path.
    if (full.size() >= sizeof address.sun_path) {
        throw std::runtime_error("socket path too long: " + full);
    }
    std::memcpy(address.sun_path, full.data(), full.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!bound) {
        fail("cannot make the socket", full);
    }
    return full;
}

bool TreeFolder::device(std::string_view name, dev_t device) const {
    // Every failure gives false, not just missing permission, so a caller may count the node only
    // on true.
    return ::mknodat(m_fd, std::string(name).c_str(), S_IFCHR | 0666, device) == 0;
}

void TreeFolder::setMode(std::string_view name, mode_t mode) const {
    // Sets exactly these bits, whereas the modes given in folder and file are still reduced by the
    // umask.
    if (::fchmodat(m_fd, std::string(name).c_str(), mode, 0) != 0) {
        fail("cannot change the mode of", *this / name);
    }
}

bool TreeFolder::has(std::string_view name) const {
    struct stat status {};
    return ::fstatat(m_fd, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TreeFolder::isLink(std::string_view name) const {
    struct stat status {};
    return ::fstatat(m_fd, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(status.st_mode);
}

mode_t TreeFolder::mode(std::string_view name) const {
    struct stat status {};
    // The mask drops the file type and keeps the set-id and sticky bits: 0100644 becomes 0644. An
    // entry whose mode is 0 looks the same as a missing one.
    return ::fstatat(m_fd, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
               ? status.st_mode & 07777
               : 0;
}

std::string TreeFolder::content(std::string_view name) const {
    const int fd = ::openat(m_fd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail("cannot open", *this / name);
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const auto got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

void removeTree(const std::string& path) {
    // Depth first with one open folder: go down into the first subfolder found, empty a folder
    // of everything else, and come back up through "..", removing the emptied folder by name.
    ::chmod(path.c_str(), 0700);
    // Fails for a link or a plain file, which is then removed as a single entry.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlink(path.c_str());
        return;
    }
    std::vector<std::string> below; // names from path down to the open folder
    for (;;) {
        std::string subfolder;
        {
            // closedir also closes the descriptor it was given, so it gets a duplicate and fd
            // stays usable below.
            DIR* dir = ::fdopendir(::dup(fd));
            if (dir == nullptr) {
                break;
            }
            // Names are gathered first and removed after the listing is closed, so that removal
            // does not disturb readdir.
            std::vector<std::string> files;
            while (const dirent* item = ::readdir(dir)) {
                const std::string_view name = item->d_name;
                if (name == "." || name == "..") {
                    continue;
                }
                struct stat status {};
                // Some file systems leave the type unknown, and only then is the entry looked up.
                // A link to a folder does not count as one, so the link is removed and its target
                // stays.
                const bool isFolder =
                    item->d_type == DT_DIR ||
                    (item->d_type == DT_UNKNOWN &&
                     ::fstatat(fd, item->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(status.st_mode));
                if (isFolder) {
                    // Copied, because the name points into memory that closedir releases.
                    subfolder = name;
                    break;
                }
                files.emplace_back(name);
            }
            ::closedir(dir);
            for (const auto& name : files) {
                ::unlinkat(fd, name.c_str(), 0);
            }
        }
        // The subfolder is first opened up to its owner, so even one of mode 0000 can be listed
        // and emptied.
        if (!subfolder.empty()) {
            ::fchmodat(fd, subfolder.c_str(), 0700, 0);
            const int next =
                ::openat(fd, subfolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) {
                break;
            }
            ::close(fd);
            fd = next;
            below.push_back(subfolder);
            continue;
        }
        if (below.empty()) {
            break;
        }
        // With "a" and "b" in the list and b emptied, this opens a, removes b from it and drops
        // the name; the next round lists a from its start. A failed step must end the loop, as the
        // same subfolder would be found again and again.
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
        if (fd < 0 || ::unlinkat(fd, below.back().c_str(), AT_REMOVEDIR) != 0) {
            break;
        }
        below.pop_back();
    }
    if (fd >= 0) {
        ::close(fd);
    }
    ::rmdir(path.c_str());
}

} // namespace trelin::hostile
