#pragma once

// Internal to the Linux file services: reaching a path of any length with the *at calls.

#include <cstdint>
#include <string>
#include <string_view>

namespace trelin::platform {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    // Closes now, reporting whether the close (and so the last write) succeeded.
    bool close();

private:
    int m_fd;
};

// A path as a folder descriptor and a name for the *at calls. A path shorter than PATH_MAX is
// passed on whole, relative to the working folder, so it resolves exactly as the plain call
// would. A longer one, which every plain call refuses with ENAMETOOLONG, is reached through its
// parent folder: the longest leading piece shorter than PATH_MAX is opened as the plain call
// would resolve it, then each further component one at a time without following a link,
// holding one descriptor at a time. The walk descends only into entries it listed as folders,
// so a link that deep was swapped in after the listing; following it could lead the walk round
// a loop that no path length would end. The final component is left to the caller's call, so
// its own O_NOFOLLOW or AT_SYMLINK_NOFOLLOW still applies.
// What to do with a symbolic link among the folders of a path.
enum class ParentLinks : std::uint8_t {
    Follow, // as the plain call would, up to PATH_MAX
    // Refuse the path: the operations that change files only get paths the walk built from a
    // folder without links, so a link among its folders was swapped in after the scan and
    // would send the change elsewhere.
    Refuse,
};

class PathAt {
public:
    explicit PathAt(const std::string& path, ParentLinks parents = ParentLinks::Follow);

    // False when the parent of a long path cannot be opened; errno tells why.
    bool valid() const { return m_valid; }
    // The folder descriptor to pass: the open parent, or AT_FDCWD.
    int folder() const;
    const char* name() const { return m_name.c_str(); }

private:
    // Opens `relative` below folder() as the new parent; false (errno set) when it cannot.
    bool openBelow(std::string_view relative, int flags);
    // Opens the leading piece of the parent, without any link in it when `parents` refuses them.
    bool openFirst(std::string_view piece, ParentLinks parents);

    Descriptor m_parent;
    std::string m_name;
    bool m_valid = true;
};

} // namespace trelin::platform
