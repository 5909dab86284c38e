#include "platform/linux/LinuxHoldJournal.h"

#include "platform/HexText.h"
#include "platform/Paths.h"
#include "platform/linux/PathAt.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace trelin::platform {
namespace {

constexpr std::string_view JournalPrefix = "Jurnal-Hapus-";
constexpr std::string_view JournalSuffix = ".txt";

bool ownedByUs(int folder) {
    struct stat status {};
    return ::fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

// The folder `relative` below the folder `base` (a path of the user's own, links followed, as
// the user set it), each level made with mode 0700 where it is missing and entered without
// following a link; each must be the user's, and the last is narrowed to 0700.
Descriptor ownFolderBelow(const std::string& base, std::string_view relative) {
    if (base.empty() || base.front() != '/') {
        return Descriptor();
    }
    Descriptor current(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid() || !ownedByUs(current.get())) {
        return Descriptor(); // another user's home (sudo -E): nothing is made there
    }
    while (!relative.empty()) {
        const auto end = std::min(relative.find('/'), relative.size());
        const std::string name(relative.substr(0, end));
        relative.remove_prefix(std::min(end + 1, relative.size()));
        if (::mkdirat(current.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
            return Descriptor();
        }
        Descriptor next(
            ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid() || !ownedByUs(next.get())) {
            return Descriptor();
        }
        current = std::move(next);
    }
    struct stat status {};
    if (::fstat(current.get(), &status) != 0 ||
        ((status.st_mode & 077) != 0 && ::fchmod(current.get(), 0700) != 0)) {
        return Descriptor();
    }
    return current;
}

// The state folder of the user the program runs as: $XDG_STATE_HOME/trelin, else
// ~/.local/state/trelin, with the home folder of the account where $HOME is not the user's.
Descriptor openStateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr) {
        if (auto folder = ownFolderBelow(state, "trelin"); folder.valid()) {
            return folder;
        }
    }
    if (const char* home = std::getenv("HOME"); home != nullptr) {
        if (auto folder = ownFolderBelow(home, ".local/state/trelin"); folder.valid()) {
            return folder;
        }
    }
    if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_dir != nullptr) {
        return ownFolderBelow(user->pw_dir, ".local/state/trelin");
    }
    return Descriptor();
}

bool writeLine(int file, const std::string& line) {
    std::string_view rest = line;
    while (!rest.empty()) {
        const auto put = ::write(file, rest.data(), rest.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// This process's journal: made at a note while none is open, locked (flock) while it lives,
// appended to ("+ path" when a hold folder is about to be made, "- path" once it is gone; paths
// in hexadecimal, so any byte is kept) and removed as soon as no hold folder is left in it. A
// killed process leaves it unlocked for the next start. Kept per process id, so a child forked
// while one is open starts a journal of its own rather than write into its parent's.
class Journal {
public:
    static Journal& instance() {
        static Journal journal;
        return journal;
    }

    bool note(char kind, const std::string& path) {
        const std::scoped_lock lock(m_mutex);
        if (m_process != ::getpid()) {
            openNew();
        }
        if (!m_file.valid()) {
            return false;
        }
        if (kind == '+') {
            m_open.insert(path);
        } else {
            m_open.erase(path);
        }
        const bool written =
            writeLine(m_file.get(), std::string(1, kind) + ' ' + hexOf(path) + '\n');
        if (m_open.empty()) {
            // Nothing left aside: the journal goes, and the next hold folder starts another.
            ::unlinkat(m_folder.get(), m_name.c_str(), 0);
            m_file.close();
            m_process = 0;
        }
        return written;
    }

private:
    Journal() = default;

    void openNew() {
        m_process = ::getpid();
        m_open.clear();
        m_file.close(); // a parent's: its lock and its name stay the parent's
        m_folder = openStateFolder();
        if (!m_folder.valid()) {
            return;
        }
        const auto started = std::chrono::system_clock::now().time_since_epoch();
        m_name =
            std::string(JournalPrefix) + std::to_string(m_process) + "-" +
            std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(started).count()) +
            std::string(JournalSuffix);
        Descriptor file(::openat(m_folder.get(), m_name.c_str(),
                                 O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 0600));
        if (file.valid() && ::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            m_file = std::move(file);
        }
    }

    std::mutex m_mutex;
    pid_t m_process = 0;
    Descriptor m_folder;
    Descriptor m_file;
    std::string m_name;
    std::set<std::string> m_open;
};

// The hold folders a journal's text leaves open: noted as made and never as gone.
std::vector<std::string> openHoldFolders(std::string_view text) {
    std::vector<std::string> open;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) {
            break; // a line cut short by the end of its process
        }
        const auto line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.size() < 2 || line[1] != ' ') {
            continue;
        }
        const auto path = bytesOfHex(line.substr(2));
        if (!path) {
            continue;
        }
        if (line[0] == '+') {
            open.push_back(*path);
        } else if (line[0] == '-') {
            std::erase(open, *path);
        }
    }
    return open;
}

std::optional<std::string> readAll(int file) {
    std::string text;
    std::array<char, 1 << 14> buffer{};
    for (;;) {
        const auto got = ::read(file, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0 || text.size() > (std::size_t{1} << 24)) {
            return text;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

// Puts back what the hold folder `path` holds and removes it; false when something stays.
bool emptyHoldFolder(const std::string& path) {
    const auto name = lastComponent(path);
    if (!std::string_view(name).starts_with(HoldFolderPrefix) || name.size() >= path.size()) {
        return true; // not a hold folder's name: never touched
    }
    const std::string parentPath = path.substr(0, path.size() - name.size());
    // Never through a link: what comes back goes only into the folder the hold folder is in.
    const PathAt at(std::string(withoutTrailingSeparators(parentPath)), ParentLinks::Refuse);
    const Descriptor parent(at.valid() ? ::openat(at.folder(), at.name(),
                                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                       : -1);
    if (!parent.valid()) {
        return errno == ENOENT;
    }
    const std::string holdName(name);
    Descriptor hold(
        ::openat(parent.get(), holdName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!hold.valid()) {
        return errno == ENOENT;
    }
    struct stat status {};
    if (::fstat(hold.get(), &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0) {
        return true; // not a folder of ours: someone else's, left alone
    }
    DIR* listing = ::fdopendir(hold.release());
    if (listing == nullptr) {
        return false;
    }
    while (const dirent* item = ::readdir(listing)) {
        const std::string_view entry = item->d_name;
        if (entry != "." && entry != "..") {
            ::renameat2(::dirfd(listing), item->d_name, parent.get(), item->d_name,
                        RENAME_NOREPLACE);
        }
    }
    ::closedir(listing);
    return ::unlinkat(parent.get(), holdName.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

} // namespace

bool journalHoldFolder(const std::string& path) {
    return Journal::instance().note('+', path);
}

void journalHoldFolderGone(const std::string& path) {
    Journal::instance().note('-', path);
}

void recoverHoldFolders() {
    const Descriptor folder = openStateFolder();
    if (!folder.valid()) {
        return;
    }
    DIR* listing = ::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
    if (listing == nullptr) {
        return;
    }
    std::vector<std::string> journals;
    while (const dirent* item = ::readdir(listing)) {
        const std::string_view name = item->d_name;
        if (name.starts_with(JournalPrefix) && name.ends_with(JournalSuffix)) {
            journals.emplace_back(name);
        }
    }
    ::closedir(listing);
    for (const auto& name : journals) {
        const Descriptor journal(
            ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        // A journal still locked belongs to a copy of the program that runs now.
        if (!journal.valid() || ::fstat(journal.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::geteuid() || ::flock(journal.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        const auto text = readAll(journal.get());
        if (!text) {
            continue;
        }
        for (const auto& path : openHoldFolders(*text)) {
            if (!emptyHoldFolder(path)) {
                journalHoldFolder(path); // tried again at the next start
            }
        }
        ::unlinkat(folder.get(), name.c_str(), 0);
    }
}

} // namespace trelin::platform
