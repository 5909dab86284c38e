/*
 * Splits a path into an open parent folder and a final name, so that the *at calls can reach it.
 * The constructor keeps a path whole, cuts off its name, or walks down its parent: openFirst takes
 * the leading piece, then openBelow takes one component after another from the folder reached so
 * far. The first step that fails clears m_valid and ends the walk.
 */
#include "platform/linux/PathAt.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

namespace trelin::platform {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Without this check a self-assignment would close the descriptor and keep -1.
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int Descriptor::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool Descriptor::close() {
    // Cleared before the call, so the destructor cannot close the same number again, even after a
    // failure. Closing an empty one succeeds.
    const int fd = m_fd;
    m_fd = -1;
    return fd < 0 || ::close(fd) == 0;
}

PathAt::PathAt(const std::string& path, ParentLinks parents) {
    const std::string_view whole = path;
    if (whole.size() < PATH_MAX && parents == ParentLinks::Follow) {
        m_name = path;
        return;
    }
    // The final component keeps its trailing separators, so "folder/" still asks for a folder.
    const auto last = whole.find_last_not_of('/');
    // "/a/b/" gives the name "b/" and the parent "/a"; a path of separators alone has no parent.
    const auto slash = last == std::string_view::npos ? last : whole.find_last_of('/', last);
    if (slash == std::string_view::npos) {
        m_name = path; // one component: no folder to resolve, or the call reports it too long
        return;
    }
    m_name = whole.substr(slash + 1);
    std::string_view parent = whole.substr(0, slash == 0 ? 1 : slash);

    // With PATH_MAX 4096 the cut is at index 4095 at most, which leaves room for the terminating
    // null.
    const auto cut =
        parent.size() < PATH_MAX ? parent.size() : parent.find_last_of('/', PATH_MAX - 1);
    if (cut == std::string_view::npos || cut == 0) {
        errno = ENAMETOOLONG; // a first component longer than any name can be
        m_valid = false;
        return;
    }
    if (!openFirst(parent.substr(0, cut), parents)) {
        return;
    }
    parent.remove_prefix(cut);
    while (!parent.empty()) {
        const auto start = parent.find_first_not_of('/');
        if (start == std::string_view::npos) {
            break;
        }
        parent.remove_prefix(start);
        const auto end = parent.find('/');
        const auto component = parent.substr(0, end);
        if (!openBelow(component, O_NOFOLLOW)) {
            return;
        }
        // Advances by the component's size because `end` is npos at the last one.
        parent.remove_prefix(component.size());
    }
}

bool PathAt::openBelow(std::string_view relative, int flags) {
    Descriptor next(::openat(folder(), std::string(relative).c_str(),
                             O_PATH | O_DIRECTORY | O_CLOEXEC | flags));
    if (!next.valid()) {
        m_valid = false;
        return false;
    }
    // The old parent closes only here, since the openat above may have started from it.
    m_parent = std::move(next);
    return true;
}

bool PathAt::openFirst(std::string_view piece, ParentLinks parents) {
#ifdef SYS_openat2
    if (parents == ParentLinks::Refuse) {
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        // Covers each component of the piece, where O_NOFOLLOW would check only the last.
        how.resolve = RESOLVE_NO_SYMLINKS;
        const std::string text(piece);
        Descriptor next(
            static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, text.c_str(), &how, sizeof how)));
        if (next.valid()) {
            m_parent = std::move(next);
            return true;
        }
        if (errno != ENOSYS) {
            m_valid = false;
            return false;
        }
        // A kernel older than openat2 (Linux 5.6): resolve as the plain call would.
    }
#endif
    return openBelow(piece, 0);
}

int PathAt::folder() const {
    return m_parent.valid() ? m_parent.get() : AT_FDCWD;
}

} // namespace trelin::platform
