#include "platform/linux/LinuxFileWatch.h"

#include "platform/linux/ResolvedPath.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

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

class InotifyWatch final : public FileWatch {
public:
    explicit InotifyWatch(std::string path) : m_path(std::move(path)) {}
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;
    ~InotifyWatch() override { closeWatch(); }

    bool mayHaveChanged() const override {
        return !m_armed || signalsSeen.load(std::memory_order_relaxed) != m_seen ||
               std::this_thread::get_id() != m_thread;
    }

    void restart() override {
        m_armed = false;
        m_seen = signalsSeen.load(std::memory_order_relaxed);
        m_thread = std::this_thread::get_id();
        if (!sigioOwned.load(std::memory_order_acquire)) {
            return; // no signal would report a change
        }
        // A new descriptor drops the watches of files that have since been replaced.
        closeWatch();
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0) {
            return;
        }
        const f_owner_ex owner{F_OWNER_TID, ::gettid()};
        if (::fcntl(m_fd, F_SETOWN_EX, &owner) != 0 ||
            ::fcntl(m_fd, F_SETFL, O_ASYNC | O_NONBLOCK) != 0) {
            return;
        }
        // The file: written, truncated, its attributes or link count changed, moved or deleted.
        // It may be missing; its folder reports when it comes.
        constexpr std::uint32_t fileEvents =
            IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;
        if (::inotify_add_watch(m_fd, m_path.c_str(), fileEvents) < 0 && errno != ENOENT) {
            return;
        }
        // Its folder: any entry made, removed or renamed, and the folder itself changed.
        constexpr std::uint32_t selfEvents =
            IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
        constexpr std::uint32_t entryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
        std::string folder = m_path.substr(0, m_path.rfind('/'));
        if (!watchFolder(folder.empty() ? "/" : folder, selfEvents | entryEvents)) {
            return;
        }
        // Every folder above: renamed, removed or its permissions changed. A folder put in the
        // place of one of them can only come after that one was renamed or removed.
        while (!folder.empty()) {
            folder.resize(folder.rfind('/'));
            if (!watchFolder(folder.empty() ? "/" : folder, selfEvents)) {
                return;
            }
        }
        m_armed = true;
    }

private:
    bool watchFolder(const std::string& folder, std::uint32_t events) const {
        return ::inotify_add_watch(m_fd, folder.c_str(), events) >= 0;
    }

    void closeWatch() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    std::string m_path;
    int m_fd = -1;
    bool m_armed = false;
    unsigned long m_seen = 0;
    std::thread::id m_thread;
};

} // namespace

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
