// The LinuxFileSystem operations that change the file system: delete, and moves into a folder of
// the program's own.

#include "platform/Paths.h"
#include "platform/linux/LinuxCopyMove.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/PathAt.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace trelin::platform {
namespace {

Change missingOrFailed() {
    return errno == ENOENT ? Change::Missing : Change::Failed;
}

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
        if (*outcome == Change::Done && S_ISREG(status.st_mode)) {
            // A regular file of our own folder, checked above: nobody else can swap it.
            ::fchmodat(m_folder.get(), name.c_str(), static_cast<mode_t>(mode), 0);
        }
        return *outcome;
    }

private:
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

Change LinuxFileSystem::deleteFile(const std::string& path, const FileStamp& expected) {
    // unlink needs no permission on the file itself: its bits are never touched.
    const PathAt at(path, ParentLinks::Refuse);
    if (!at.valid()) {
        return missingOrFailed();
    }
    return removeIfSame(at.folder(), at.name(), expected);
}

} // namespace trelin::platform
