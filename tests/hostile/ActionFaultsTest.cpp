// Delete and quarantine when the file system works against them: a quarantine that cannot be
// written, a source on read-only media, and files replaced between the scan and the action or
// in the middle of the copy. No file may be lost or left half-written, and the rows and the
// status must say what happened.

#include "HostileChecks.h"
#include "HostileScan.h"
#include "platform/System.h"
#include "platform/linux/LinuxFileSystem.h"
#include "response/ProcessTable.h"
#include "response/ResultListActions.h"
#include "session/ActionMessages.h"
#include "support/Joined.h"
#include "support/RecordingView.h"
#include "support/ScannedRow.h"
#include "support/TempDir.h"
#include "view/Captions.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace trelin::hostile {
namespace {

using trelin::testing::joined;

// What the quarantine folder holds besides its record file and that file's lock.
std::vector<std::string> quarantinedNames(const std::string& quarantine) {
    auto names = testing::namesIn(quarantine);
    std::erase(names, std::string(response::RecordFileName));
    std::erase(names, std::string(response::LockFileName));
    return names;
}

using response::Action;
using testing::fileMode;
using testing::namesIn;
using testing::pathExists;
using testing::readFileBytes;
using view::Control;

// A mount a test made, taken away again when it goes.
class TestMount {
public:
    explicit TestMount(std::string at) : m_at(std::move(at)) {}
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
    ~TestMount() { ::umount2(m_at.c_str(), MNT_DETACH); }

    // A small tmpfs at `at`; nothing when this process may not mount.
    static std::unique_ptr<TestMount> tmpfs(const std::string& at, bool readOnly,
                                            const char* options = "size=1m,mode=0755") {
        const unsigned long flags = readOnly ? MS_RDONLY : 0;
        if (::mount("tmpfs", at.c_str(), "tmpfs", flags, options) != 0) {
            return nullptr;
        }
        return std::make_unique<TestMount>(at);
    }

    // The folder `from` seen again, read-only, at `at`.
    static std::unique_ptr<TestMount> readOnlyBind(const std::string& from, const std::string& at) {
        if (::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return nullptr;
        }
        auto mounted = std::make_unique<TestMount>(at);
        if (::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            return nullptr;
        }
        return mounted;
    }

    bool remountReadOnly() {
        return ::mount(nullptr, m_at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=1m") == 0;
    }

private:
    std::string m_at;
};

constexpr const char* CannotMount = "cannot mount here (needs root with CAP_SYS_ADMIN)";

bool sameFileSystem(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev;
}

// The end of a status line: how many were already gone, how many failed and of those how many
// had changed since the scan.
std::string outcomeText(std::size_t gone, std::size_t failed, std::size_t changed) {
    std::string text;
    if (gone > 0) {
        text += joined(" ", std::to_string(gone), " sudah tidak ada.");
    }
    if (failed > 0) {
        text += joined(" ", std::to_string(failed), " gagal");
        if (changed > 0) {
            text += ", " + std::to_string(changed) + " di antaranya berubah sejak diperiksa";
        }
        text += ".";
    }
    return text;
}

std::string movedText(const std::string& quarantine, std::size_t moved, std::size_t failed,
                      std::size_t changed = 0, std::size_t gone = 0) {
    return std::to_string(moved) + " virus telah dipindahkan ke folder '" + quarantine + "/' ..." +
           outcomeText(gone, failed, changed);
}

std::string deletedText(std::size_t deleted, std::size_t failed, std::size_t changed = 0,
                        std::size_t gone = 0) {
    return std::to_string(deleted) + " virus telah dihapus..." + outcomeText(gone, failed, changed);
}

// A result list over real files, and the actions on it.
class ActionFaults : public ::testing::Test {
protected:
    ActionFaults() : processes(platform::systemProcesses()) {}

    void list(const std::vector<std::string>& paths) {
        for (const auto& path : paths) {
            view.appendRow(testing::scannedRow(std::string(VirusName), path, VirusContent.size()));
        }
        view::setCaptionNumber(view, Control::FoundCount, view.rows.size());
    }

    std::vector<std::string> listedPaths() const {
        std::vector<std::string> paths;
        for (const auto& row : view.rows) {
            paths.push_back(row.path);
        }
        return paths;
    }

    response::ActionReport act(Action action) {
        response::ResultListActions actions(view, files, processes, quarantine);
        return actions.apply(action);
    }

    testing::TempDir home;
    testing::TempDir tree;
    std::string quarantine = home / "Karantina";
    testing::RecordingView view;
    platform::LinuxFileSystem files;
    response::ProcessTable processes;
};

TEST_F(ActionFaults, AQuarantineThatCannotBeWrittenLosesNothing) {
    struct ReadOnlyQuarantine {
        const char* name;
        std::function<std::unique_ptr<TestMount>(const std::string&)> mount;
    };
    const std::string beneath = home.makeFolder("beneath");
    const std::vector<ReadOnlyQuarantine> kinds = {
        {"a read-only tmpfs", [](const std::string& at) { return TestMount::tmpfs(at, true); }},
        {"a read-only view of a folder of the same file system",
         [&](const std::string& at) { return TestMount::readOnlyBind(beneath, at); }},
    };
    const auto a = tree.write("a/setup.exe", VirusContent);
    const auto b = tree.write("b/setup.exe", VirusContent);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        fs::create_directories(quarantine);
        const auto mounted = kind.mount(quarantine);
        if (!mounted) {
            GTEST_SKIP() << CannotMount;
        }
        view.rows.clear();
        list({a, b});

        const auto report = act(Action::Quarantine);

        EXPECT_EQ(report.handled, 0u);
        EXPECT_EQ(report.failed, 2u);
        EXPECT_EQ(readFileBytes(a), VirusContent);
        EXPECT_EQ(readFileBytes(b), VirusContent);
        EXPECT_EQ(listedPaths(), (std::vector<std::string>{a, b}));
        EXPECT_EQ(view.caption(Control::FoundCount), "2");
        // A quarantine it cannot make private is refused before any file is tried.
        EXPECT_EQ(session::actionStatusText(report),
                  "Folder karantina '" + quarantine +
                      "/' tidak dapat dibuat atau dibuka; tidak ada file yang dipindahkan.");
        EXPECT_EQ(namesIn(quarantine), std::vector<std::string>{});
        EXPECT_EQ(namesIn(beneath), std::vector<std::string>{});
    }
}

TEST_F(ActionFaults, AQuarantineThatFillsUpTakesWhatFitsAndKeepsNoPartialCopy) {
    // A quarantine on a file system of 64 KiB: the small file fits, the copy of the large one
    // runs out of room part way.
    fs::create_directories(quarantine);
    const auto mounted = TestMount::tmpfs(quarantine, false, "size=64k,mode=0755");
    if (!mounted) {
        GTEST_SKIP() << CannotMount;
    }
    const std::string large(256 * 1024, 'L');
    const auto small = tree.write("small.exe", VirusContent);
    const auto big = tree.write("big.exe", large);
    list({small, big});

    const auto report = act(Action::Quarantine);

    EXPECT_EQ(report.handled, 1u);
    EXPECT_EQ(report.failed, 1u);
    EXPECT_FALSE(testing::pathExists(small));
    EXPECT_EQ(readFileBytes(quarantine + "/small.exe_vir"), VirusContent);
    EXPECT_EQ(readFileBytes(big), large) << "the source stays whole";
    EXPECT_EQ(quarantinedNames(quarantine), std::vector<std::string>{"small.exe_vir"})
        << "no partial copy of the large file is left";
    EXPECT_EQ(listedPaths(), std::vector<std::string>{big});
    EXPECT_EQ(view.caption(Control::FoundCount), "1");
    EXPECT_EQ(session::actionStatusText(report), movedText(quarantine, 1, 1));
}

TEST_F(ActionFaults, AFileOnReadOnlyMediaStaysWholeAndListedAndNoCopyIsKept) {
    const std::string stick = tree.makeFolder("stick");
    const auto mounted = TestMount::tmpfs(stick, false);
    if (!mounted) {
        GTEST_SKIP() << CannotMount;
    }
    const auto infected = tree.write("stick/DCIM/setup.exe", VirusContent);
    ASSERT_TRUE(mounted->remountReadOnly());
    for (const Action action : {Action::Delete, Action::Quarantine}) {
        SCOPED_TRACE(action == Action::Delete ? "hapus" : "karantina");
        view.rows.clear();
        list({infected});

        const auto report = act(action);

        EXPECT_EQ(report.failed, 1u);
        EXPECT_EQ(readFileBytes(infected), VirusContent);
        EXPECT_EQ(listedPaths(), std::vector<std::string>{infected});
        EXPECT_EQ(session::actionStatusText(report),
                  action == Action::Delete ? deletedText(0, 1) : movedText(quarantine, 0, 1));
        // The copy was whole in the quarantine before the source would not go: it is taken back.
        EXPECT_EQ(quarantinedNames(quarantine), std::vector<std::string>{});
    }
}

// What takes the place of a detected file between the scan and the action.
enum class Replacement : std::uint8_t { Gone, Link, Fifo, Folder };

struct AfterScanCase {
    std::string name;
    Replacement replacement;
    Action action;
    bool acrossFileSystems; // the tree on another file system than the quarantine
    bool handled;           // the row leaves the list
};

void PrintTo(const AfterScanCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<AfterScanCase> afterScanCases() {
    std::vector<AfterScanCase> cases;
    const struct {
        const char* name;
        Replacement replacement;
    } replacements[] = {{"Gone", Replacement::Gone},
                        {"Link", Replacement::Link},
                        {"Fifo", Replacement::Fifo},
                        {"Folder", Replacement::Folder}};
    for (const auto& r : replacements) {
        for (const bool across : {false, true}) {
            for (const Action action : {Action::Delete, Action::Quarantine}) {
                // Only the file that was examined is ever touched: whatever took its place stays
                // as it is, and a file already gone leaves the list as such.
                const bool handled = r.replacement == Replacement::Gone;
                cases.push_back({std::string(r.name) +
                                     (action == Action::Delete ? "Hapus" : "Karantina") +
                                     (across ? "AcrossFileSystems" : ""),
                                 r.replacement, action, across, handled});
            }
        }
    }
    return cases;
}

class ActionAfterTheScan : public ::testing::TestWithParam<AfterScanCase> {};

TEST_P(ActionAfterTheScan, ActsOnlyOnTheFileItExaminedAndNeverThroughWhatReplacedIt) {
    const auto& c = GetParam();
    if (c.acrossFileSystems && sameFileSystem("/dev/shm", ::testing::TempDir())) {
        GTEST_SKIP() << "/dev/shm is not a separate file system here";
    }
    HostileScan scan(c.acrossFileSystems ? "/dev/shm" : "");
    testing::TempDir home;
    const std::string quarantine = home / "Karantina";
    const TreeFolder top(scan.root);
    const auto infected = top.file("virus.exe", VirusContent);
    const auto precious = home.write("precious.txt", "precious");
    ::chmod(precious.c_str(), 0444);
    const auto outcome = scan.scan();
    ASSERT_EQ(outcome.rows, std::vector<std::string>{infected});

    const auto row = testing::scannedRow(outcome.rowNames[0], infected, VirusContent.size());

    // The detected file is moved aside, out of the tree, and something else takes its place.
    const auto aside = scan.tmp / "aside.exe";
    ASSERT_EQ(::rename(infected.c_str(), aside.c_str()), 0);
    switch (c.replacement) {
    case Replacement::Gone:
        break;
    case Replacement::Link:
        ASSERT_EQ(::symlink(precious.c_str(), infected.c_str()), 0);
        break;
    case Replacement::Fifo:
        ASSERT_EQ(::mkfifo(infected.c_str(), 0644), 0);
        break;
    case Replacement::Folder:
        top.folder("virus.exe").file("inside.txt", "kept");
        break;
    }

    testing::RecordingView view;
    view.appendRow(row);
    view::setCaptionNumber(view, Control::FoundCount, 1);
    response::ProcessTable processes(platform::systemProcesses());
    response::ResultListActions actions(view, scan.files, processes, quarantine);
    const auto report = actions.apply(c.action);

    EXPECT_EQ(report.handled, c.handled ? 1u : 0u);
    EXPECT_EQ(report.gone, c.handled ? 1u : 0u);
    EXPECT_EQ(report.failed, c.handled ? 0u : 1u);
    EXPECT_EQ(view.rows.size(), c.handled ? 0u : 1u);
    const std::size_t failed = c.handled ? 0 : 1;
    EXPECT_EQ(session::actionStatusText(report),
              c.action == Action::Delete ? deletedText(0, failed, failed, 1 - failed)
                                         : movedText(quarantine, 0, failed, failed, 1 - failed));
    // What took the file's place is still there.
    EXPECT_EQ(pathExists(infected), c.replacement != Replacement::Gone);
    EXPECT_EQ(readFileBytes(precious), "precious");
    EXPECT_EQ(fileMode(precious), 0444u) << "nothing may reach the target of a link";
    EXPECT_EQ(readFileBytes(aside), VirusContent);
    if (c.replacement == Replacement::Folder) {
        EXPECT_EQ(readFileBytes(infected + "/inside.txt"), "kept");
    }

    EXPECT_EQ(namesIn(quarantine), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Replacements, ActionAfterTheScan, ::testing::ValuesIn(afterScanCases()),
                         [](const auto& named) { return named.param.name; });

// Serves the permission events of the quarantine folder: when the first file is opened in it
// (the copy being made), the source is swapped for a FIFO; if the copy then waits for a writer,
// one is given so that the test can end.
class SwapDuringCopy {
public:
    SwapDuringCopy(int fanotify, std::string quarantine, std::string source, std::string aside)
        : m_fanotify(fanotify), m_quarantine(std::move(quarantine)), m_source(std::move(source)),
          m_aside(std::move(aside)), m_actor(static_cast<pid_t>(::syscall(SYS_gettid))) {}

    void serve() {
        while (!done) {
            pollfd ready{m_fanotify, POLLIN, 0};
            if (::poll(&ready, 1, 10) > 0) {
                answerEvents();
            }
            if (swapped && writer < 0 && actorWaitsForAWriter()) {
                writer = ::open(m_source.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                blocked = blocked || writer >= 0;
            }
        }
    }

    std::atomic<bool> done = false;
    bool swapped = false;
    bool blocked = false;
    int writer = -1;

private:
    void answerEvents() {
        alignas(fanotify_event_metadata) char buffer[4096];
        auto length = ::read(m_fanotify, buffer, sizeof buffer);
        for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
             length > 0 && FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
            if (event->fd < 0) {
                continue;
            }
            const auto opened = fs::read_symlink("/proc/self/fd/" + std::to_string(event->fd));
            if (!swapped && opened.parent_path() == m_quarantine) {
                ::rename(m_source.c_str(), m_aside.c_str());
                ::mkfifo(m_source.c_str(), 0644);
                swapped = true;
            }
            const fanotify_response allow{event->fd, FAN_ALLOW};
            (void)::write(m_fanotify, &allow, sizeof allow);
            ::close(event->fd);
        }
    }

    // Whether the acting thread sleeps in the open of a FIFO: by the kernel function it waits
    // in, or, where that is hidden, by the call it is blocked in.
    bool actorWaitsForAWriter() const {
        const std::string task = "/proc/self/task/" + std::to_string(m_actor);
        std::ifstream wchan(task + "/wchan");
        std::string where;
        std::getline(wchan, where);
        if (!where.empty() && where != "0") {
            return where == "wait_for_partner" || where == "fifo_open";
        }
        std::ifstream syscall(task + "/syscall");
        std::string call;
        std::getline(syscall, call);
        return call.starts_with(std::to_string(SYS_openat) + " ");
    }

    int m_fanotify;
    fs::path m_quarantine;
    std::string m_source;
    std::string m_aside;
    pid_t m_actor;
};

TEST_F(ActionFaults, AFileSwappedForAFifoWhileItIsCopiedNeverHangsTheQuarantine) {
    testing::TempDir stick("/dev/shm");
    if (sameFileSystem(stick.path(), home.path())) {
        GTEST_SKIP() << "/dev/shm is not a separate file system here";
    }
    fs::create_directories(quarantine);
    const int fanotify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    if (fanotify < 0) {
        GTEST_SKIP() << "fanotify permission events are not allowed here (needs CAP_SYS_ADMIN)";
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeLater{fanotify};
    ASSERT_EQ(::fanotify_mark(fanotify, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                              quarantine.c_str()),
              0);
    const auto infected = stick.write("setup.exe", VirusContent);
    const auto aside = stick / "aside.exe";
    list({infected});

    SwapDuringCopy swap(fanotify, quarantine, infected, aside);
    std::thread server([&] { swap.serve(); });
    const auto report = act(Action::Quarantine);
    swap.done = true;
    server.join();
    if (swap.writer >= 0) {
        ::close(swap.writer);
    }

    if (!swap.swapped) {
        GTEST_SKIP() << "no permission event came for a file made in the quarantine folder";
    }
    EXPECT_FALSE(swap.blocked) << "the copy opened the FIFO and waited for a writer";
    EXPECT_EQ(report.failed, 1u);
    EXPECT_EQ(listedPaths(), std::vector<std::string>{infected});
    EXPECT_EQ(session::actionStatusText(report), movedText(quarantine, 0, 1, 1));
    EXPECT_EQ(quarantinedNames(quarantine), std::vector<std::string>{})
        << "no partial copy remains";
    EXPECT_EQ(readFileBytes(aside), VirusContent);
    struct stat status {};
    ASSERT_EQ(::lstat(infected.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO stays where it is";
}

} // namespace
} // namespace trelin::hostile
