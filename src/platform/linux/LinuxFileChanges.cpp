// The LinuxFileSystem operations that change the file system: delete, making folders, and a
// folder of the program's own with the moves into it and out of it.

#include "platform/Paths.h"
#include "platform/StepProbe.h"
#include "platform/linux/LinuxCopyMove.h"
#include "platform/linux/LinuxEntries.h"
#include "platform/linux/LinuxFileStatus.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxHoldJournal.h"
#include "platform/linux/LinuxSafeRemove.h"
#include "platform/linux/LinuxTemporaryFile.h"
#include "platform/linux/PathAt.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace trelin::platform {
namespace {

// Opens an entry of a folder for reading, never through a link and never blocking on a FIFO.
Descriptor openEntryToRead(int folder, const std::string& name) {
    return Descriptor(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// Gives the open file the facts of a restored file: the owner first (only root may give a file
// away; anyone else keeps it, which is no failure), then the permission bits, which a change of
// owner may have narrowed, then the modification time, keeping the access time.
bool applyFacts(int file, const RestoredFacts& facts) {
    if ((facts.owner || facts.group) &&
        ::fchown(file, facts.owner ? static_cast<uid_t>(*facts.owner) : static_cast<uid_t>(-1),
                 facts.group ? static_cast<gid_t>(*facts.group) : static_cast<gid_t>(-1)) != 0 &&
        ::geteuid() == 0) {
        return false;
    }
    if (::fchmod(file, static_cast<mode_t>(facts.mode & 07777)) != 0) {
        return false;
    }
    if (facts.modifiedNs == 0) {
        return true;
    }
    constexpr std::int64_t PerSecond = 1'000'000'000;
    std::int64_t seconds = facts.modifiedNs / PerSecond;
    std::int64_t rest = facts.modifiedNs % PerSecond;
    if (rest < 0) { // before 1970: the nanoseconds count forward from a second further back
        rest += PerSecond;
        --seconds;
    }
    const std::array<timespec, 2> times = {
        timespec{0, UTIME_OMIT}, timespec{static_cast<time_t>(seconds), static_cast<long>(rest)}};
    return ::futimens(file, times.data()) == 0;
}

// Gives the open file back the owner, permission bits and modification time of `status`, its
// own before applyFacts: a move out that cannot be done leaves it as the quarantine had it.
void undoFacts(int file, const struct stat& status) {
    struct stat now {};
    if (::fstat(file, &now) == 0 && (now.st_uid != status.st_uid || now.st_gid != status.st_gid)) {
        ::fchown(file, status.st_uid, status.st_gid);
    }
    ::fchmod(file, status.st_mode & 07777);
    const std::array<timespec, 2> times = {timespec{0, UTIME_OMIT}, status.st_mtim};
    ::futimens(file, times.data());
}

// The lock of an own folder: closing the descriptor releases it.
class LinuxFolderLock final : public FolderLock {
public:
    explicit LinuxFolderLock(Descriptor file) : m_file(std::move(file)) {}

private:
    Descriptor m_file;
};

// The steps of a move out of the own folder by copy: the copy gets its facts before it is
// flushed and published, so it never stands at its name without them.
class RestoringSteps final : public LinuxCopyMoveSteps {
public:
    RestoringSteps(int from, const std::string& name, int to, const std::string& destination,
                   const RestoredFacts& facts)
        : LinuxCopyMoveSteps(from, name, to, destination), m_facts(facts) {}

    bool flushTemporary() override {
        return applyFacts(temporary(), m_facts) && LinuxCopyMoveSteps::flushTemporary();
    }

private:
    const RestoredFacts& m_facts;
};

// A file made new in an own folder, written at its end.
class LinuxAppendFile final : public AppendFile {
public:
    explicit LinuxAppendFile(Descriptor file) : m_file(std::move(file)) {}

    bool append(std::string_view bytes) override {
        while (!bytes.empty()) {
            const auto put = ::write(m_file.get(), bytes.data(), bytes.size());
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(put));
        }
        return true;
    }

    bool sync() override { return ::fdatasync(m_file.get()) == 0; }

private:
    Descriptor m_file;
};

class LinuxOwnFolder final : public OwnFolder {
public:
    explicit LinuxOwnFolder(Descriptor folder) : m_folder(std::move(folder)) {}

    Change moveHere(const std::string& source, const FileStamp& expected, const std::string& name,
                    unsigned mode) override {
        if (!isEntryName(name)) {
            return Change::Failed;
        }
        const PathAt from(source, ParentLinks::Refuse);
        struct stat status {};
        if (!from.valid() ||
            ::fstatat(from.folder(), from.name(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return missingOrFailed();
        }
        if (!sameVersion(expected, stampOfStatus(status))) {
            return Change::Changed;
        }
        // A file with other names is copied: a rename would take those names' file along, and
        // the new permissions would reach them too.
        std::optional<Change> outcome;
        if (status.st_nlink == 1) {
            outcome = renameHere(from, expected, name);
        }
        if (!outcome) {
            LinuxCopyMoveSteps steps(from.folder(), from.name(), m_folder.get(), name);
            outcome = moveByCopy(steps, expected);
        }
        // A link moved here keeps its own bits: changing them would reach its target.
        if (*outcome != Change::Done || !S_ISREG(status.st_mode) || giveMode(name, mode)) {
            return *outcome;
        }
        // Neither its bits nor a copy of ours: it goes back where it came from, as it was. When
        // its place is taken now, it stays here, in a folder nobody else may enter.
        ::renameat2(m_folder.get(), name.c_str(), from.folder(), from.name(), RENAME_NOREPLACE);
        return Change::Failed;
    }

    std::optional<std::vector<FolderEntry>> list() override {
        auto listed = entriesOfFolder(m_folder.get(), attr::AllEntries);
        return listed ? std::optional(listed->entries()) : std::nullopt;
    }

    std::optional<PathInfo> info(const std::string& name) override {
        struct stat status {};
        if (!isEntryName(name) ||
            ::fstatat(m_folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return std::nullopt;
        }
        return infoOfStatus(status, name);
    }

    bool knownAbsent(const std::string& name) override {
        struct stat status {};
        return isEntryName(name) &&
               ::fstatat(m_folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 &&
               errno == ENOENT;
    }

    std::unique_ptr<FolderLock> lock(const std::string& name) override {
        Descriptor file = openLockFile(name);
        if (!file.valid()) {
            return nullptr;
        }
        while (::flock(file.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                return nullptr;
            }
        }
        return std::make_unique<LinuxFolderLock>(std::move(file));
    }

    std::unique_ptr<FolderLock> lockWithin(const std::string& name,
                                           std::chrono::milliseconds patience) override {
        Descriptor file = openLockFile(name);
        if (!file.valid()) {
            return nullptr;
        }
        // Asked again every few milliseconds: flock has no wait of its own that ends.
        const auto giveUp = std::chrono::steady_clock::now() + patience;
        while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                return nullptr;
            }
            if (std::chrono::steady_clock::now() >= giveUp) {
                return nullptr;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::make_unique<LinuxFolderLock>(std::move(file));
    }

    bool setAside(const std::string& name, const std::string& aside) override {
        struct stat status {};
        if (!isEntryName(name) || !isEntryName(aside) || name == aside ||
            ::fstatat(m_folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode)) {
            return false;
        }
        // Our own folder, which nobody else may change: the entry checked is the one renamed.
        if (::renameat(m_folder.get(), name.c_str(), m_folder.get(), aside.c_str()) != 0) {
            return false;
        }
        ::fsync(m_folder.get());
        return true;
    }

    std::optional<std::string> readSmallFile(const std::string& name, std::size_t limit) override {
        if (!isEntryName(name)) {
            return std::nullopt;
        }
        const Descriptor file = openEntryToRead(m_folder.get(), name);
        struct stat status {};
        if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            static_cast<std::uint64_t>(status.st_size) > limit) {
            return std::nullopt;
        }
        // Read to its end, which a file grown since the look may put beyond the limit.
        std::string content;
        std::array<char, 1 << 16> buffer{};
        for (;;) {
            const auto got = ::read(file.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return std::nullopt;
            }
            if (got == 0) {
                return content;
            }
            if (static_cast<std::size_t>(got) > limit - content.size()) {
                return std::nullopt;
            }
            content.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }

    bool replaceFile(const std::string& name, std::string_view content) override {
        if (!isEntryName(name)) {
            return false;
        }
        LinuxReplaceSteps steps(m_folder.get(), name, 0600, content);
        return replaceThroughTemporary(steps);
    }

    std::unique_ptr<AppendFile> createFile(const std::string& name, unsigned mode) override {
        if (!isEntryName(name)) {
            return nullptr;
        }
        Descriptor file(::openat(m_folder.get(), name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC,
                                 static_cast<mode_t>(mode)));
        if (!file.valid()) {
            return nullptr;
        }
        return std::make_unique<LinuxAppendFile>(std::move(file));
    }

    Change remove(const std::string& name, const FileStamp& expected) override {
        return isEntryName(name) ? removeIfSame(m_folder.get(), name, expected) : Change::Failed;
    }

    Change moveOut(const std::string& name, const FileStamp& expected,
                   const std::string& destination, const RestoredFacts& facts) override {
        if (!isEntryName(name) || !isEntryName(lastComponent(destination))) {
            return Change::Failed;
        }
        const int here = m_folder.get();
        // Held open: the facts go to this very file, wherever the rename puts it and whoever
        // may change the destination's folder.
        Descriptor file = openEntryToRead(here, name);
        if (!file.valid()) {
            return errno == ELOOP ? Change::Changed : missingOrFailed();
        }
        struct stat status {};
        if (::fstat(file.get(), &status) != 0) {
            return Change::Failed;
        }
        if (!S_ISREG(status.st_mode) || !sameVersion(expected, stampOfStatus(status))) {
            return Change::Changed;
        }
        const PathAt to(destination, ParentLinks::Refuse);
        const Descriptor into(
            to.valid() ? ::openat(to.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
        if (!into.valid()) {
            return Change::Failed;
        }
        struct stat taken {};
        if (::fstatat(into.get(), to.name(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            return Change::Exists;
        }
        // The facts first, while the file is still in this folder, where nobody else can reach
        // it: it never stands at its destination without them, whenever the program is stopped.
        if (!applyFacts(file.get(), facts)) {
            undoFacts(file.get(), status);
            return Change::Failed;
        }
        passStep("moveOut:facts");
        if (::renameat2(here, name.c_str(), into.get(), to.name(), RENAME_NOREPLACE) == 0) {
            passStep("moveOut:renamed");
            ::fsync(into.get()); // the new entry on disk before the caller forgets this one
            return Change::Done;
        }
        const int error = errno;
        undoFacts(file.get(), status);
        switch (error) {
        case EEXIST:
            return Change::Exists;
        case EXDEV:
        case EINVAL:
        case ENOSYS:
        case ENOTSUP:
            break; // another file system, or no rename that refuses to replace: a copy
        default:
            return Change::Failed;
        }
        // Giving the facts and taking them back changed the file's change time, nothing else.
        struct stat undone {};
        if (::fstat(file.get(), &undone) != 0) {
            return Change::Failed;
        }
        file.close();
        RestoringSteps steps(here, name, into.get(), to.name(), facts);
        return moveByCopy(steps, stampOfStatus(undone));
    }

private:
    // The regular file `name` of this folder that a lock is taken on, made empty when missing,
    // never through a link; invalid when it cannot be had.
    Descriptor openLockFile(const std::string& name) {
        if (!isEntryName(name)) {
            return Descriptor();
        }
        Descriptor file(
            ::openat(m_folder.get(), name.c_str(),
                     O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
        struct stat status {};
        if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
            return Descriptor();
        }
        return file;
    }

    // Gives the file `name`, just moved here, the permission bits `mode`. Bits only the owner may
    // change (another user's file, moved by a user who may rename it but not change it) are
    // given by a copy of ours, flushed and renamed over it: our own folder, where replacing is
    // safe. False when neither can be done.
    bool giveMode(const std::string& name, unsigned mode) {
        const int here = m_folder.get();
        // A regular file of our own folder, checked by the move: nobody else can swap it.
        if (::fchmodat(here, name.c_str(), static_cast<mode_t>(mode & 07777), 0) == 0) {
            return true;
        }
        const Descriptor moved = openEntryToRead(here, name);
        if (!moved.valid()) {
            return false;
        }
        LinuxReplaceSteps steps(here, name, mode, moved.get());
        return replaceThroughTemporary(steps);
    }

    // Renames the source here and checks that what arrived is the file examined; anything else
    // is put back. Nothing when a copy must be made instead: another file system, or one
    // without a rename that refuses to replace.
    std::optional<Change> renameHere(const PathAt& from, const FileStamp& expected,
                                     const std::string& name) {
        const int here = m_folder.get();
        if (::renameat2(from.folder(), from.name(), here, name.c_str(), RENAME_NOREPLACE) != 0) {
            switch (errno) {
            case EEXIST:
                return Change::Exists;
            case ENOENT:
                return Change::Missing;
            case EXDEV:
            case EINVAL:
            case ENOSYS:
            case ENOTSUP:
                return std::nullopt;
            default:
                return Change::Failed;
            }
        }
        struct stat arrived {};
        FileStamp seen = expected;
        seen.changedNs = 0; // the rename itself changed it
        if (::fstatat(here, name.c_str(), &arrived, AT_SYMLINK_NOFOLLOW) == 0) {
            FileStamp now = stampOfStatus(arrived);
            now.changedNs = 0;
            if (sameVersion(seen, now)) {
                return Change::Done;
            }
        }
        // Renamed into the source's place after the look: it goes back as it came.
        if (::renameat2(here, name.c_str(), from.folder(), from.name(), RENAME_NOREPLACE) != 0) {
            return Change::Failed; // its place is taken now: it stays here, under this name
        }
        return Change::Changed;
    }

    Descriptor m_folder;
};

} // namespace

OwnFolderOpening LinuxFileSystem::openOwnFolder(const std::string& path, unsigned mode) {
    const PathAt at(std::string(withoutTrailingSeparators(path)));
    if (!at.valid()) {
        return {nullptr, OwnFolderProblem::Unusable};
    }
    const auto open = [&] {
        return Descriptor(
            ::openat(at.folder(), at.name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    };
    Descriptor folder = open();
    if (!folder.valid() && errno == ENOENT) {
        if (::mkdirat(at.folder(), at.name(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            return {nullptr, OwnFolderProblem::Unusable};
        }
        folder = open();
    }
    if (!folder.valid()) {
        struct stat status {};
        if (::fstatat(at.folder(), at.name(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return {nullptr, OwnFolderProblem::Unusable};
        }
        return {nullptr, S_ISLNK(status.st_mode)   ? OwnFolderProblem::Link
                         : S_ISDIR(status.st_mode) ? OwnFolderProblem::Unusable
                                                   : OwnFolderProblem::NotAFolder};
    }
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0) {
        return {nullptr, OwnFolderProblem::Unusable};
    }
    if (status.st_uid != ::geteuid()) {
        return {nullptr, OwnFolderProblem::OtherOwner};
    }
    if ((status.st_mode & 07777 & ~static_cast<mode_t>(mode)) != 0 &&
        ::fchmod(folder.get(), static_cast<mode_t>(mode)) != 0) {
        return {nullptr, OwnFolderProblem::Unusable};
    }
    removeStaleTemporaries(folder.get());
    return {std::make_unique<LinuxOwnFolder>(std::move(folder)), OwnFolderProblem::None};
}

std::unique_ptr<AppendFile> LinuxFileSystem::openAppendFile(const std::string& path,
                                                            unsigned mode) {
    // Without blocking, so a FIFO put there cannot hang the program before it is refused.
    Descriptor file(::open(path.c_str(),
                           O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                           static_cast<mode_t>(mode)));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return nullptr;
    }
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return nullptr;
    }
    return std::make_unique<LinuxAppendFile>(std::move(file));
}

std::optional<FileIdentity> LinuxFileSystem::ownFolderIdentity(const std::string& path) {
    const PathAt at(std::string(withoutTrailingSeparators(path)));
    const Descriptor folder(at.valid() ? ::openat(at.folder(), at.name(),
                                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                       : -1);
    struct stat status {};
    if (!folder.valid() || ::fstat(folder.get(), &status) != 0 || status.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    return stampOfStatus(status).identity();
}

std::optional<std::vector<std::string>> LinuxFileSystem::makeFolders(const std::string& path,
                                                                     unsigned mode) {
    if (path.empty()) {
        return std::nullopt;
    }
    // Each folder is reached from the one above by its descriptor, never through a link. A
    // folder made here is opened and checked before anything goes below it, so a link swapped
    // in for it leads nowhere; on a failure the folders made go again (when still empty).
    Descriptor current(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> made;
    std::vector<std::pair<Descriptor, std::string>> madeIn; // the parent and name of each
    const auto undo = [&] {
        for (auto at = madeIn.rbegin(); at != madeIn.rend(); ++at) {
            ::unlinkat(at->first.get(), at->second.c_str(), AT_REMOVEDIR);
        }
        return std::nullopt;
    };
    std::size_t start = 0;
    while (current.valid()) {
        start = path.find_first_not_of('/', start);
        if (start == std::string::npos) {
            return made;
        }
        const auto end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        start = end;
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            return undo(); // it would climb out of a folder already reached
        }
        Descriptor next(
            ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.valid()) {
            current = std::move(next);
            continue;
        }
        if (errno != ENOENT ||
            ::mkdirat(current.get(), name.c_str(), static_cast<mode_t>(mode & 07777)) != 0) {
            return undo();
        }
        madeIn.emplace_back(Descriptor(::fcntl(current.get(), F_DUPFD_CLOEXEC, 0)), name);
        made.push_back(path.substr(0, end));
        next = Descriptor(
            ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!next.valid() || ::fstat(next.get(), &status) != 0 || status.st_uid != ::geteuid()) {
            return undo(); // not the folder just made
        }
        // The bits asked for, whatever the umask took away.
        if ((status.st_mode & 07777) != (mode & 07777) &&
            ::fchmod(next.get(), static_cast<mode_t>(mode & 07777)) != 0) {
            return undo();
        }
        current = std::move(next);
    }
    return undo();
}

Change LinuxFileSystem::deleteFile(const std::string& path, const FileStamp& expected) {
    // unlink needs no permission on the file itself: its bits are never touched.
    const PathAt at(path, ParentLinks::Refuse);
    if (!at.valid()) {
        return missingOrFailed();
    }
    return removeIfSame(at.folder(), at.name(), expected);
}

void LinuxFileSystem::recoverInterruptedRemovals() {
    recoverHoldFolders();
}

bool LinuxFileSystem::saveFile(const std::string& path, std::string_view content) {
    const std::string name(lastComponent(path));
    if (!isEntryName(name)) {
        return false;
    }
    // The folders on the way are the user's choice, links among them too; the entry is not.
    const std::string folder =
        path.size() > name.size() ? path.substr(0, path.size() - name.size()) : std::string(".");
    const Descriptor open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!open.valid()) {
        return false;
    }
    LinuxReplaceSteps steps(open.get(), name, 0600, content);
    return replaceThroughTemporary(steps);
}

} // namespace trelin::platform
