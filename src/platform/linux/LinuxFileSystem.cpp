#include "platform/linux/LinuxFileSystem.h"

#include "platform/IdentityTrust.h"
#include "platform/Paths.h"
#include "platform/linux/LinuxEntries.h"
#include "platform/linux/LinuxFileWatch.h"
#include "platform/linux/PathAt.h"
#include "platform/linux/ResolvedPath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace trelin::platform {
namespace {

EntryKind kindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) {
        return EntryKind::Directory;
    }
    if (S_ISREG(mode)) {
        return EntryKind::RegularFile;
    }
    return EntryKind::Other;
}

bool isHiddenName(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

bool& typesIgnored() {
    static bool ignored = false;
    return ignored;
}

bool listingWithoutEntryTypes() {
    return typesIgnored();
}

bool passesMask(std::string_view name, EntryKind kind, unsigned mask) {
    if (isHiddenName(name) && (mask & attr::Hidden) == 0) {
        return false;
    }
    if (kind == EntryKind::Other && (mask & attr::System) == 0) {
        return false;
    }
    return kind != EntryKind::Directory || (mask & attr::Directory) != 0;
}

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStamp stampOf(const struct stat& status) {
    return FileStamp{static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim),
                     nanoseconds(status.st_ctim)};
}

// Whether the file system of the open file or folder `fd` keeps identities to trust.
bool keepsTrustedIdentitiesAt(int fd) {
    struct statfs facts {};
    int result = 0;
    do {
        result = ::fstatfs(fd, &facts);
    } while (result != 0 && errno == EINTR);
    return result == 0 && trustsIdentitiesOfType(static_cast<std::uint32_t>(facts.f_type));
}

class LinuxInputFile final : public InputFile {
public:
    LinuxInputFile(int fd, const FileStamp& stamp) : m_fd(fd), m_stamp(stamp) {}
    LinuxInputFile(const LinuxInputFile&) = delete;
    LinuxInputFile& operator=(const LinuxInputFile&) = delete;
    ~LinuxInputFile() override { ::close(m_fd); }

    std::uint64_t length() const override { return m_stamp.length; }
    std::optional<FileStamp> stamp() const override { return m_stamp; }

    std::optional<std::size_t> read(std::span<std::byte> into) override {
        // First only from memory, which costs no more than a plain read; where that would have
        // to wait for the storage, the same read again, waiting.
        if (m_askMemoryFirst) {
            iovec piece{into.data(), into.size()};
            for (;;) {
                const auto got = ::preadv2(m_fd, &piece, 1, -1, RWF_NOWAIT);
                if (got >= 0) {
                    return static_cast<std::size_t>(got);
                }
                if (errno != EINTR) {
                    break;
                }
            }
            // EAGAIN: not in memory. Anything else: the file system cannot tell; the plain
            // read below says whether the read itself fails.
            m_waited = errno == EAGAIN;
            m_askMemoryFirst = false;
        }
        for (;;) {
            const auto got = ::read(m_fd, into.data(), into.size());
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                return std::nullopt;
            }
        }
    }
    bool waitedForStorage() const override { return m_waited; }
    bool keepsTrustedIdentities() const override { return keepsTrustedIdentitiesAt(m_fd); }
    bool readsAtOffsets() const override { return true; }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> into) override {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            return 0;
        }
        for (;;) {
            const auto got = ::pread(m_fd, into.data(), into.size(), static_cast<off_t>(offset));
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                return std::nullopt;
            }
        }
    }

private:
    int m_fd;
    FileStamp m_stamp;
    bool m_askMemoryFirst = true; // until a read had to wait, or the system cannot tell
    bool m_waited = false;
};

// Opens the entry `name` of the folder `at` as a folder, never through a link; invalid when it
// cannot.
Descriptor openFolderAt(int at, const char* name) {
    return Descriptor(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A stream over the entries of an open folder, which then belongs to it; nothing when it cannot.
DIR* directoryOf(Descriptor folder) {
    DIR* dir = folder.valid() ? ::fdopendir(folder.get()) : nullptr;
    if (dir != nullptr) {
        folder.release(); // closedir closes it
    }
    return dir;
}

// Opens a folder for reading its entries, never through a final link; nothing when it cannot.
DIR* openDirectory(const std::string& folder) {
    // Without its trailing separators, or a final link would be followed despite O_NOFOLLOW.
    const PathAt at{std::string(withoutTrailingSeparators(folder))};
    return at.valid() ? directoryOf(openFolderAt(at.folder(), at.name())) : nullptr;
}

// The entries of an open folder; nothing when the listing breaks off (an I/O error, a folder
// removed meanwhile), so that a part of a folder is never taken for all of it.
std::optional<FolderListing> entriesOf(DIR* dir, unsigned mask) {
    FolderListing entries;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (item == nullptr) {
            if (errno != 0) {
                return std::nullopt;
            }
            break;
        }
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        EntryKind kind = EntryKind::Other;
        const unsigned char type =
            listingWithoutEntryTypes() ? static_cast<unsigned char>(DT_UNKNOWN) : item->d_type;
        switch (type) {
        case DT_DIR:
            kind = EntryKind::Directory;
            break;
        case DT_REG:
            kind = EntryKind::RegularFile;
            break;
        case DT_UNKNOWN: {
            // Some file systems do not report the type: ask for it, never following a link.
            struct stat status {};
            if (::fstatat(::dirfd(dir), item->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                kind = kindOfMode(status.st_mode);
            } else if (errno == ENOENT) {
                continue; // gone since the listing: nothing left to examine
            } else {
                kind = EntryKind::Unknown; // a folder that can be listed but not entered
            }
            break;
        }
        default:
            break;
        }
        if (passesMask(name, kind, mask)) {
            try {
                entries.add(name, kind);
            } catch (const std::length_error&) {
                errno = EOVERFLOW; // more names than a listing holds: not listed at all
                return std::nullopt;
            }
        }
    }
    entries.sortByName();
    return entries;
}

// Closes a listing without losing the reason it failed for.
void closeKeepingError(DIR* dir) {
    const int error = errno;
    ::closedir(dir);
    errno = error;
}

std::unique_ptr<InputFile> openRegularAt(int folder, const char* name, LinkPolicy links) {
    // O_NONBLOCK: an entry swapped for a FIFO after it was listed must not hang the open.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (links == LinkPolicy::Refuse) {
        flags |= O_NOFOLLOW;
    }
    const int fd = ::openat(folder, name, flags);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        // A regular file was asked for: anything else stands there since it was listed.
        const int error = S_ISREG(status.st_mode) ? errno : ENXIO;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    return std::make_unique<LinuxInputFile>(fd, stampOf(status));
}

// A folder held by its descriptor alone: a walk may hold thousands, and a stream to list it
// (with a buffer of 32 KiB) lives only while it is listed.
class LinuxOpenFolder final : public OpenFolder {
public:
    explicit LinuxOpenFolder(Descriptor folder) : m_folder(std::move(folder)) {}

    std::optional<std::vector<FolderEntry>> list(unsigned mask) override {
        auto listed = entriesOfFolder(m_folder.get(), mask);
        return listed ? std::optional(listed->entries()) : std::nullopt;
    }
    std::optional<FolderListing> listing(unsigned mask) override {
        return entriesOfFolder(m_folder.get(), mask);
    }
    std::unique_ptr<InputFile> openRegularFile(const std::string& name) override {
        return isEntryName(name) ? openRegularAt(m_folder.get(), name.c_str(), LinkPolicy::Refuse)
                                 : nullptr;
    }
    std::optional<PathInfo> pathInfo(const std::string& name) override {
        struct stat status {};
        if (!isEntryName(name) ||
            ::fstatat(m_folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return std::nullopt;
        }
        return infoOfStatus(status, name);
    }
    // Files are opened relative to a descriptor that never changes while the folder is open.
    bool allowsConcurrentReads() const override { return true; }
    std::unique_ptr<OpenFolder> openSubfolder(const std::string& name) override {
        return isEntryName(name) ? held(openFolderAt(m_folder.get(), name.c_str())) : nullptr;
    }
    std::unique_ptr<OpenFolder> openParent() override {
        return held(openFolderAt(m_folder.get(), ".."));
    }
    std::optional<FileIdentity> identity() const override {
        struct stat status {};
        if (::fstat(m_folder.get(), &status) != 0) {
            return std::nullopt;
        }
        return stampOf(status).identity();
    }
    bool keepsTrustedIdentities() const override {
        return keepsTrustedIdentitiesAt(m_folder.get());
    }

    static std::unique_ptr<OpenFolder> held(Descriptor folder) {
        return folder.valid() ? std::make_unique<LinuxOpenFolder>(std::move(folder)) : nullptr;
    }

private:
    Descriptor m_folder;
};

} // namespace

void listWithoutEntryTypes(bool ignore) {
    typesIgnored() = ignore;
}

std::optional<FolderListing> entriesOfFolder(int folder, unsigned mask) {
    // The copy shares the position in the folder with the original: start from the first
    // entry, so that a second listing gives them all again.
    DIR* dir = directoryOf(Descriptor(::fcntl(folder, F_DUPFD_CLOEXEC, 0)));
    if (dir == nullptr) {
        return std::nullopt;
    }
    ::rewinddir(dir);
    auto entries = entriesOf(dir, mask);
    closeKeepingError(dir);
    return entries;
}

PathInfo infoOfStatus(const struct stat& status, std::string_view name) {
    PathInfo info;
    info.kind = kindOfMode(status.st_mode);
    info.hidden = isHiddenName(name);
    info.readOnly = (status.st_mode & S_IWUSR) == 0;
    info.length = static_cast<std::uint64_t>(status.st_size);
    info.stamp = stampOf(status);
    info.mode = static_cast<unsigned>(status.st_mode & 07777);
    info.owner = status.st_uid;
    info.group = status.st_gid;
    return info;
}

std::unique_ptr<FileWatch> LinuxFileSystem::watchFile(const std::string& path) {
    return watchFileWithInotify(path);
}

std::unique_ptr<OpenFolder> LinuxFileSystem::openFolder(const std::string& folder) {
    // Without its trailing separators, or a final link would be followed despite O_NOFOLLOW.
    const PathAt at{std::string(withoutTrailingSeparators(folder))};
    return at.valid() ? LinuxOpenFolder::held(openFolderAt(at.folder(), at.name())) : nullptr;
}

std::unique_ptr<OpenFolder> LinuxFileSystem::openFolderWithoutLinks(const std::string& folder) {
    const std::string bare(withoutTrailingSeparators(folder));
    if (bare == "/") {
        return openFolder(bare);
    }
    if (bare.empty() || bare.front() != '/') {
        return nullptr; // relative to a working folder that may itself be reached by a link
    }
    const PathAt at(bare, ParentLinks::Refuse);
    return at.valid() ? LinuxOpenFolder::held(openFolderAt(at.folder(), at.name())) : nullptr;
}

std::size_t LinuxFileSystem::foldersHeldOpen() const {
    // A quarter of the descriptors the process may open leaves the rest to the files being read,
    // the read-ahead and the database.
    constexpr std::size_t Fewest = 16;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return Fewest;
    }
    return std::max(Fewest, static_cast<std::size_t>(limit.rlim_cur / 4));
}

std::optional<std::vector<FolderEntry>> LinuxFileSystem::listFolder(const std::string& folder,
                                                                    unsigned mask) {
    DIR* dir = openDirectory(folder);
    if (dir == nullptr) {
        return std::nullopt;
    }
    auto listed = entriesOf(dir, mask);
    closeKeepingError(dir);
    return listed ? std::optional(listed->entries()) : std::nullopt;
}

std::optional<PathInfo> LinuxFileSystem::pathInfo(const std::string& path) {
    const PathAt at(path);
    struct stat status {};
    if (!at.valid() || ::fstatat(at.folder(), at.name(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return infoOfStatus(status, lastComponent(path));
}

std::unique_ptr<InputFile> LinuxFileSystem::openRegularFile(const std::string& path,
                                                            LinkPolicy links) {
    const PathAt at(path);
    return at.valid() ? openRegularAt(at.folder(), at.name(), links) : nullptr;
}

std::optional<FileStamp> LinuxFileSystem::stampFollowingLinks(const std::string& path) {
    const PathAt at(path);
    struct stat status {};
    if (!at.valid() || ::fstatat(at.folder(), at.name(), &status, 0) != 0) {
        return std::nullopt;
    }
    return stampOf(status);
}

namespace {

// realpath gives up when the path or its result is longer than PATH_MAX. Such a folder is
// still named canonically by the canonical form of a leading piece shorter than PATH_MAX
// followed by the rest of its components, when none of those is a link, "." aside and ".."
// absent: each is opened as a folder without following a link.
std::optional<std::string> longCanonicalFolder(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty() || absolute.front() != '/') {
        char* working = ::getcwd(nullptr, 0);
        if (working == nullptr) {
            return std::nullopt;
        }
        absolute = std::string(working) + "/" + path;
        std::free(working);
    }
    const auto cut = absolute.find_last_of('/', PATH_MAX - 1);
    if (cut == std::string::npos || cut == 0) {
        return std::nullopt;
    }
    const auto leading = resolvedPath(absolute.substr(0, cut));
    if (!leading) {
        return std::nullopt;
    }
    std::string result = *leading;
    Descriptor folder(::open(result.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string_view rest = std::string_view(absolute).substr(cut);
    while (folder.valid()) {
        const auto start = rest.find_first_not_of('/');
        if (start == std::string_view::npos) {
            return result;
        }
        rest.remove_prefix(start);
        const auto component = rest.substr(0, rest.find('/'));
        rest.remove_prefix(component.size());
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            return std::nullopt;
        }
        folder = Descriptor(::openat(folder.get(), std::string(component).c_str(),
                                     O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (result.back() != '/') {
            result += '/';
        }
        result.append(component);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> LinuxFileSystem::canonicalFolder(const std::string& path) {
    auto result = resolvedPath(path);
    if (!result) {
        return errno == ENAMETOOLONG ? longCanonicalFolder(path) : std::nullopt;
    }
    struct stat status {};
    if (::stat(result->c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return result;
}

std::string LinuxFileSystem::programFolder() {
    std::string buffer(PATH_MAX, '\0');
    const auto length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) {
        return ".";
    }
    buffer.resize(static_cast<std::size_t>(length));
    const auto slash = buffer.find_last_of('/');
    return slash == 0 ? std::string("/") : buffer.substr(0, slash);
}

} // namespace trelin::platform
