#include "platform/linux/LinuxCopyMove.h"

#include "platform/linux/LinuxHoldJournal.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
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

RemovalStepHook& removalStepHook() {
    static RemovalStepHook hook;
    return hook;
}

void atRemovalStep(RemovalStep step, const std::string& name) {
    if (const auto& hook = removalStepHook()) {
        hook(step, name);
    }
}

// The stamp with the change time left out: a rename of our own changes it.
FileStamp withoutChangeTime(FileStamp stamp) {
    stamp.changedNs = 0;
    return stamp;
}

Change missingOrFailed() {
    return errno == ENOENT ? Change::Missing : Change::Failed;
}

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

// The path of the folder held by `folder`, as the kernel names it now; "" when it cannot say.
std::string pathOfFolder(int folder) {
    const std::string link =
        folder == AT_FDCWD ? "/proc/self/cwd" : "/proc/self/fd/" + std::to_string(folder);
    std::string target(PATH_MAX, '\0');
    const auto length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size() || target[0] != '/') {
        return {};
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// A private folder beside the entries of `folder`, made for one removal and noted in the
// journal of hold folders before it is made; nothing when it cannot be made.
struct HoldFolder {
    std::string name;
    std::string path; // "" when the journal does not know it
    Descriptor descriptor;
};

std::optional<HoldFolder> makeHoldFolder(int folder) {
    static unsigned made = 0;
    const std::string parent = pathOfFolder(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(HoldFolderPrefix) + std::to_string(::getpid()) + "-" +
                           std::to_string(made++);
        std::string path = parent.empty()  ? std::string()
                           : parent == "/" ? "/" + name
                                           : parent + "/" + name;
        if (!path.empty() && !journalHoldFolder(path)) {
            path.clear(); // no journal: the name alone tells what the folder is
        }
        if (::mkdirat(folder, name.c_str(), 0700) != 0) {
            const int error = errno;
            if (!path.empty()) {
                journalHoldFolderGone(path);
            }
            if (error == EEXIST) {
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
        return HoldFolder{std::move(name), std::move(path), std::move(opened)};
    }
    return std::nullopt;
}

// Removes the hold folder once it is empty; one that still holds an entry stays noted, for the
// next start to put that entry back.
void removeHoldFolder(int folder, const HoldFolder& hold) {
    if (::unlinkat(folder, hold.name.c_str(), AT_REMOVEDIR) == 0 && !hold.path.empty()) {
        journalHoldFolderGone(hold.path);
    }
}

// The name of a temporary file of this process that removeStaleTemporaries recognises.
std::string temporaryName() {
    static unsigned made = 0;
    return std::string(TemporaryPrefix) + std::to_string(::getpid()) + "-" +
           std::to_string(made++) + std::string(TemporarySuffix);
}

// A new file in `folder` with the permission bits `mode` whatever the umask, open for writing:
// without a name where the file system can make one (`name` then empty), else under a new
// temporary name.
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

// Gives the open file without a name the name `name` in `folder`, never replacing.
int linkUnnamed(int file, int folder, const char* name) {
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    int linked = ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) {
        // No /proc: the same by the descriptor itself, which needs the right to.
        linked = ::linkat(file, "", folder, name, AT_EMPTY_PATH);
    }
    return linked;
}

} // namespace

void setRemovalStepHook(RemovalStepHook hook) {
    removalStepHook() = std::move(hook);
}

Change removeIfSame(int folder, const std::string& name, const FileStamp& expected) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return missingOrFailed();
    }
    if (!sameVersion(expected, stampOfStatus(status))) {
        return Change::Changed;
    }
    atRemovalStep(RemovalStep::Checked, name);
    // Whoever may rename in the folder (another user, or the user's own editor saving a file)
    // may put another file at the name right after the look: what goes is only ever what
    // arrived in the private folder and was checked there.
    auto hold = makeHoldFolder(folder);
    if (!hold) {
        return Change::Failed;
    }
    const int held = hold->descriptor.get();
    Change outcome = Change::Failed;
    if (::renameat(folder, name.c_str(), held, name.c_str()) != 0) {
        outcome = missingOrFailed();
    } else {
        atRemovalStep(RemovalStep::Held, name);
        if (::fstatat(held, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameVersion(withoutChangeTime(expected), withoutChangeTime(stampOfStatus(status)))) {
            outcome = ::unlinkat(held, name.c_str(), 0) == 0 ? Change::Done : Change::Failed;
            if (outcome == Change::Failed) {
                ::renameat2(held, name.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
            }
        } else {
            // Another file was renamed into its place after the look: it goes back untouched,
            // unless its name is taken again, when it stays in the private folder for the next
            // start to put back.
            outcome = ::renameat2(held, name.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0
                          ? Change::Changed
                          : Change::Failed;
        }
    }
    removeHoldFolder(folder, *hold);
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
    return createTemporaryFile(m_destinationFolder, 0600, m_temporary, m_temporaryName);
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
        published = linkUnnamed(m_temporary.get(), m_destinationFolder, m_destinationName.c_str());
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
