#include "platform/linux/LinuxFileWatch.h"

#include "platform/linux/ResolvedPath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <string_view>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace trelin::platform {
namespace {

// Raised by every SIGIO: each watch remembers the value at its restart.
std::atomic<unsigned long> signalsSeen{0};
static_assert(std::atomic<unsigned long>::is_always_lock_free, "read in a signal handler");

void countSignal(int) {
    signalsSeen.fetch_add(1, std::memory_order_relaxed);
}

// Set once enableFileChangeSignals() has installed the SIGIO handler.
std::atomic<bool> sigioOwned{false};

// Installs the SIGIO handler once; false when SIGIO already belongs to someone else.
bool ownSigio() {
    static const bool owned = [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
            return false;
        }
        struct sigaction action {};
        action.sa_handler = countSignal;
        action.sa_flags = SA_RESTART; // interrupted reads and waits go on as if nothing happened
        ::sigemptyset(&action.sa_mask);
        return ::sigaction(SIGIO, &action, nullptr) == 0;
    }();
    return owned;
}

// Whether `path` is absolute and free of links, "." and ".." (the file itself may be missing).
bool isPlainPath(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.back() == '/') {
        return false;
    }
    const auto slash = path.rfind('/');
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (name == "." || name == "..") {
        return false;
    }
    if (resolvedPath(folder) != folder) {
        return false;
    }
    // A missing file is fine: the folder's watch reports its arrival.
    const auto resolved = resolvedPath(path);
    if (!resolved) {
        return errno == ENOENT;
    }
    return path == *resolved;
}

// Magic numbers of file systems whose files change without the local kernel hearing of it,
// where <linux/magic.h> is too old to name them.
#ifndef CIFS_SUPER_MAGIC
#define CIFS_SUPER_MAGIC 0xFF534D42
#endif
#ifndef SMB2_SUPER_MAGIC
#define SMB2_SUPER_MAGIC 0xFE534D42
#endif
#ifndef FUSE_SUPER_MAGIC
#define FUSE_SUPER_MAGIC 0x65735546
#endif
#ifndef V9FS_MAGIC
#define V9FS_MAGIC 0x01021997
#endif
#ifndef CEPH_SUPER_MAGIC
#define CEPH_SUPER_MAGIC 0x00c36400
#endif
#ifndef AFS_FS_MAGIC
#define AFS_FS_MAGIC 0x6B414653
#endif
#ifndef OCFS2_SUPER_MAGIC
#define OCFS2_SUPER_MAGIC 0x7461636f
#endif

// Whether the file system holding `path` reports its changes to inotify; true when it cannot be
// asked (the path is missing), since the watch of its folder then tells when it comes.
bool reportsChanges(const std::string& path) {
    struct statfs facts {};
    if (::statfs(path.c_str(), &facts) != 0) {
        return true;
    }
    return kernelReportsChangesOn(static_cast<std::uint32_t>(facts.f_type));
}

class InotifyWatch final : public FileWatch {
public:
    explicit InotifyWatch(std::string path) : m_path(std::move(path)) {}
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;
    ~InotifyWatch() override { closeWatch(); }

    bool mayHaveChanged() const override {
        if (!m_armed || m_changed || std::this_thread::get_id() != m_thread) {
            return true;
        }
        // Read before the queue: an event queued after the reading raises a count beyond it.
        const unsigned long seen = signalsSeen.load(std::memory_order_relaxed);
        if (seen != m_seen) {
            // A watched folder also reports its other entries (one touched beside the file, an
            // attribute changed in /tmp): those are read and passed over.
            m_changed = queuedChangeMatters();
            m_seen = seen;
            if (m_changed) {
                return true;
            }
            if (endPeriod()) {
                m_changed = true; // restart() gives the watch up
                return true;
            }
        }
        ++m_quietAnswers;
        return false;
    }

    void restart() override {
        if (m_changed || (m_armed && signalsSeen.load(std::memory_order_relaxed) != m_seen)) {
            endPeriod();
        }
        m_armed = false;
        m_changed = false;
        m_quietAnswers = 0;
        m_seen = signalsSeen.load(std::memory_order_relaxed);
        m_thread = std::this_thread::get_id();
        if (m_stampsOnly || !sigioOwned.load(std::memory_order_acquire)) {
            return; // no signal would report a change
        }
        if (m_busyPeriods >= BusyPeriodsToGiveUp || !arm()) {
            // The kernel cannot keep this watch (a folder we may pass but not read, too many
            // watches, a network file system): check the stamp from now on rather than build a
            // new watch at every look, which costs milliseconds each.
            m_stampsOnly = true;
            closeWatch();
            return;
        }
        m_armed = true;
    }

private:
    static constexpr unsigned QuietAnswersThatPay = 16;
    static constexpr unsigned BusyPeriodsToGiveUp = 8;

    // Ends the period since the last report: a watch that reports again and again before it has
    // spared a few stamp checks (or queue readings) costs more than it saves, and after a few such
    // periods in a row it is given up. True when it is.
    bool endPeriod() const {
        m_busyPeriods = m_quietAnswers < QuietAnswersThatPay ? m_busyPeriods + 1 : 0;
        m_quietAnswers = 0;
        return m_busyPeriods >= BusyPeriodsToGiveUp;
    }

    // Reads every queued event; true when one of them may concern the file: anything on the file
    // itself, an entry of its name made, removed or renamed in its folder, a watched folder itself
    // changed, a watch the kernel dropped, a lost event. The other entries of the watched folders
    // do not matter.
    bool queuedChangeMatters() const {
        bool matters = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0) {
                // EAGAIN: the queue is empty. Any other failure leaves the queue unread, so a
                // change in it may go unseen.
                return matters || (length < 0 && errno != EAGAIN && errno != EINTR);
            }
            for (ssize_t at = 0; at < length;) {
                inotify_event event{};
                std::memcpy(&event, buffer + at, sizeof event);
                const std::string_view name(buffer + at + sizeof event,
                                            ::strnlen(buffer + at + sizeof event, event.len));
                matters = matters || eventMatters(event, name);
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
    }

    bool eventMatters(const inotify_event& event, std::string_view name) const {
        if ((event.mask & IN_Q_OVERFLOW) != 0 || event.wd == m_fileWd) {
            return true;
        }
        if (std::find(m_watched.begin(), m_watched.end(), event.wd) == m_watched.end()) {
            return false; // a watch this one has removed since: its last word
        }
        if (event.len == 0) {
            return true; // the folder itself, or its watch dropped
        }
        return event.wd == m_folderWd && name == fileName();
    }

    std::string_view fileName() const {
        return std::string_view(m_path).substr(m_path.rfind('/') + 1);
    }

    // Watches the file, its folder and every folder above, on the one descriptor this watch
    // keeps; false when any of them cannot be watched or would not report every change.
    bool arm() {
        std::string folder = m_path.substr(0, m_path.rfind('/'));
        if (!reportsChanges(folder.empty() ? "/" : folder) || !reportsChanges(m_path)) {
            return false;
        }
        if (m_fd < 0) {
            // One descriptor for the watch's life: closing one waits for the kernel to retire
            // its watches, many milliseconds.
            m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (m_fd < 0 || ::fcntl(m_fd, F_SETFL, O_ASYNC | O_NONBLOCK) != 0) {
                return false;
            }
        }
        const f_owner_ex owner{F_OWNER_TID, ::gettid()};
        if (::fcntl(m_fd, F_SETOWN_EX, &owner) != 0) {
            return false;
        }
        // The kernel merges an event into an equal one still queued without a signal: an empty
        // queue makes the next change raise one.
        drainEvents();
        std::vector<int> watched;
        // The file: written, truncated, its attributes or link count changed, moved or deleted.
        // It may be missing; its folder reports when it comes.
        constexpr std::uint32_t fileEvents =
            IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;
        int fileWd = -1;
        if (const int wd = ::inotify_add_watch(m_fd, m_path.c_str(), fileEvents); wd >= 0) {
            watched.push_back(wd);
            fileWd = wd;
        } else if (errno != ENOENT) {
            return false;
        }
        // Its folder: any entry made, removed or renamed, and the folder itself changed.
        constexpr std::uint32_t selfEvents =
            IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
        constexpr std::uint32_t entryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
        if (!watchFolder(folder.empty() ? "/" : folder, selfEvents | entryEvents, watched)) {
            return false;
        }
        const int folderWd = watched.back();
        // Every folder above: renamed, removed or its permissions changed. A folder put in the
        // place of one of them can only come after that one was renamed or removed.
        while (!folder.empty()) {
            folder.resize(folder.rfind('/'));
            if (!watchFolder(folder.empty() ? "/" : folder, selfEvents, watched)) {
                return false;
            }
        }
        // The files and folders that have since been replaced would only report changes that
        // no longer matter.
        for (const int wd : m_watched) {
            if (std::find(watched.begin(), watched.end(), wd) == watched.end()) {
                ::inotify_rm_watch(m_fd, wd); // gone already when its file was removed
            }
        }
        m_watched = std::move(watched);
        m_fileWd = fileWd;
        m_folderWd = folderWd;
        return true;
    }

    bool watchFolder(const std::string& folder, std::uint32_t events,
                     std::vector<int>& watched) const {
        const int wd = ::inotify_add_watch(m_fd, folder.c_str(), events);
        if (wd < 0) {
            return false;
        }
        watched.push_back(wd);
        return true;
    }

    void drainEvents() const {
        alignas(inotify_event) char events[4096];
        while (::read(m_fd, events, sizeof events) > 0) {
        }
    }

    void closeWatch() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_watched.clear();
        m_fileWd = -1;
        m_folderWd = -1;
    }

    std::string m_path;
    int m_fd = -1;
    std::vector<int> m_watched;
    int m_fileWd = -1;
    int m_folderWd = -1;
    bool m_armed = false;
    bool m_stampsOnly = false;
    std::thread::id m_thread;
    // What the queries learn between restarts.
    mutable bool m_changed = false;
    mutable unsigned long m_seen = 0;
    mutable unsigned m_quietAnswers = 0;
    mutable unsigned m_busyPeriods = 0;
};

} // namespace

bool kernelReportsChangesOn(std::uint32_t fileSystemType) {
    switch (fileSystemType) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC: // sshfs, glusterfs, virtiofs and the like
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case NCP_SUPER_MAGIC:
    case OCFS2_SUPER_MAGIC:
    case 0x01161970: // GFS2
    case 0x0BD00BD0: // Lustre
    case 0x47504653: // GPFS
    case 0x19830326: // BeeGFS
    case 0x20030528: // OrangeFS
    case 0xAAD7AAEA: // PanFS
    case 0x786F4256: // VirtualBox shared folders
        return false;
    default:
        return true;
    }
}

void enableFileChangeSignals() {
    sigioOwned.store(ownSigio(), std::memory_order_release);
}

std::unique_ptr<FileWatch> watchFileWithInotify(const std::string& path) {
    if (!isPlainPath(path)) {
        return std::make_unique<UnwatchedFile>();
    }
    return std::make_unique<InotifyWatch>(path);
}

} // namespace trelin::platform
