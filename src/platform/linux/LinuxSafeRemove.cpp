// Removing a file only while it is the one that was examined (removeIfSame, for delete, for the
// quarantine's own removals and for the source of a move by copy): whoever may rename in its
// folder may put another file at the name right after the look, so what goes is only ever what
// arrived in a private hold folder and was checked there.

#include "platform/linux/LinuxSafeRemove.h"

#include "platform/linux/LinuxFileStatus.h"
#include "platform/linux/LinuxHoldJournal.h"
#include "platform/linux/PathAt.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace trelin::platform {
namespace {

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

} // namespace trelin::platform
