// The process table over real children running copies of sleep, and over a scripted process
// list for what a real machine cannot be made to show.

#include "response/ProcessTable.h"

#include "platform/linux/LinuxProcessService.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using trelin::platform::ProcessId;
using trelin::response::ProcessTable;
using trelin::testing::ChildProcess;
using trelin::testing::copyOfSleep;
using trelin::testing::identityOf;
using trelin::testing::killedBy;
using trelin::testing::stampOf;
using trelin::testing::TempDir;

namespace {

ProcessId idOf(pid_t pid) {
    return static_cast<ProcessId>(pid);
}

// Two instances of "virus.exe" and one of a file of the same name in another folder.
class ProcessTableWithChildren : public ::testing::Test {
protected:
    TempDir dir;
    const std::string virus = copyOfSleep(dir, "scan/virus.exe");
    const std::string sameName = copyOfSleep(dir, "elsewhere/virus.exe");
    ChildProcess first{virus, "60"};
    ChildProcess second{virus, "60"};
    ChildProcess bystander{sameName, "60"};
    trelin::platform::LinuxProcessService service;
    ProcessTable table{service};

    void SetUp() override {
        ASSERT_TRUE(first.waitUntilRunning(virus));
        ASSERT_TRUE(second.waitUntilRunning(virus));
        ASSERT_TRUE(bystander.waitUntilRunning(sameName));
    }

    std::string pathInTable(pid_t pid) const {
        const auto& ids = table.processIds();
        const auto at = std::find(ids.begin(), ids.end(), idOf(pid));
        if (at == ids.end()) {
            return "<not in the table>";
        }
        return table.processPaths()[static_cast<std::size_t>(at - ids.begin())];
    }
};

TEST_F(ProcessTableWithChildren, SnapshotListsEveryProcessWithItsExecutable) {
    table.snapshotProcesses();
    EXPECT_EQ(table.processCount(), table.processIds().size());
    EXPECT_EQ(table.processPaths().size(), table.processIds().size());
    EXPECT_EQ(pathInTable(first.pid()), virus);
    EXPECT_EQ(pathInTable(second.pid()), virus);
    EXPECT_EQ(pathInTable(bystander.pid()), sameName);
    EXPECT_EQ(pathInTable(::getpid()), fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(table.pathOfProcess(idOf(first.pid())), virus);
}

TEST_F(ProcessTableWithChildren, KillTerminatesEveryInstanceOfThatFileOnly) {
    table.snapshotProcesses();
    table.killProcessesByPath(virus);
    EXPECT_EQ(killedBy(first), SIGKILL);
    EXPECT_EQ(killedBy(second), SIGKILL);
    EXPECT_EQ(killedBy(bystander), 0);
}

TEST_F(ProcessTableWithChildren, APathThatIsNotExactlyTheExecutableKillsNothing) {
    table.snapshotProcesses();
    for (const auto& path : {dir / "scan/VIRUS.EXE", dir / "scan/Virus.exe", dir / "Scan/virus.exe",
                             dir / "scan/./virus.exe", dir / "scan//virus.exe", virus + "/",
                             dir / "virus.exe", std::string("virus.exe")}) {
        table.killProcessesByPath(path);
    }
    EXPECT_EQ(killedBy(first), 0);
    EXPECT_EQ(killedBy(second), 0);
    EXPECT_EQ(killedBy(bystander), 0);
}

// `source` seen again at `target`, in a mount namespace of this test process's own (its children
// share it) so that nothing of it reaches the rest of the machine or outlives the test.
class BindMount {
public:
    // Nothing, with the reason, when the system refuses: that needs root, and containers often
    // withhold it even from root.
    static std::optional<BindMount> make(const std::string& source, const std::string& target,
                                         std::string& refusal) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            refusal = std::strerror(errno);
            return std::nullopt;
        }
        return BindMount(target);
    }
    BindMount(BindMount&& other) noexcept : m_target(std::move(other.m_target)) {
        other.m_target.clear();
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    BindMount& operator=(BindMount&&) = delete;
    ~BindMount() {
        if (!m_target.empty()) {
            ::umount2(m_target.c_str(), MNT_DETACH);
        }
    }

private:
    explicit BindMount(std::string target) : m_target(std::move(target)) {}
    std::string m_target;
};

// A copy of sleep at the end of a chain of folders whose path is longer than PATH_MAX: the
// kernel cannot give that path back. Made and removed relative to open folders.
class DeepCopyOfSleep {
public:
    explicit DeepCopyOfSleep(const std::string& parent) : m_path(parent) {
        const std::string name(250, 'd');
        m_folders.push_back(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        while (m_path.size() <= PATH_MAX) {
            if (::mkdirat(m_folders.back(), name.c_str(), 0700) != 0) {
                throw std::runtime_error("cannot make a deep folder");
            }
            m_folders.push_back(
                ::openat(m_folders.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            m_path += "/" + name;
        }
        m_path += "/virus.exe";
        const int from = ::open("/bin/sleep", O_RDONLY | O_CLOEXEC);
        const int to =
            ::openat(folder(), "virus.exe", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
        char buffer[65536];
        ssize_t got = 0;
        while ((got = ::read(from, buffer, sizeof buffer)) > 0) {
            if (::write(to, buffer, static_cast<std::size_t>(got)) != got) {
                got = -1;
                break;
            }
        }
        struct stat copied {};
        ::fstat(to, &copied);
        const auto nanoseconds = [](const timespec& time) {
            return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
        };
        m_stamp = {copied.st_dev, copied.st_ino, static_cast<std::uint64_t>(copied.st_size),
                   nanoseconds(copied.st_mtim), nanoseconds(copied.st_ctim)};
        ::close(from);
        // Closed before it runs: a file open for writing cannot be executed.
        if (::close(to) != 0 || got != 0) {
            throw std::runtime_error("cannot copy sleep deep down");
        }
    }
    DeepCopyOfSleep(const DeepCopyOfSleep&) = delete;
    DeepCopyOfSleep& operator=(const DeepCopyOfSleep&) = delete;
    ~DeepCopyOfSleep() {
        ::unlinkat(folder(), "virus.exe", 0);
        const std::string name(250, 'd');
        for (std::size_t i = m_folders.size(); i-- > 0;) {
            if (i + 1 < m_folders.size()) {
                ::unlinkat(m_folders[i], name.c_str(), AT_REMOVEDIR);
            }
            ::close(m_folders[i]);
        }
    }

    int folder() const { return m_folders.back(); }
    const std::string& path() const { return m_path; } // longer than PATH_MAX
    trelin::platform::FileStamp stamp() const { return m_stamp; }

private:
    std::vector<int> m_folders;
    std::string m_path;
    trelin::platform::FileStamp m_stamp;
};

// The detected file also runs by another name; every process running it stops, whatever name
// started it, and the file of the same name elsewhere runs on.
TEST_F(ProcessTableWithChildren, StopsTheFileStartedThroughAHardLink) {
    const std::string link = dir / "other/renamed";
    fs::create_directories(dir / "other");
    fs::create_hard_link(virus, link);
    ChildProcess throughLink(link, "60");
    ASSERT_TRUE(throughLink.waitUntilRunning(link));

    table.stopProgramsRunning(virus, stampOf(virus));
    EXPECT_EQ(killedBy(throughLink), SIGKILL);
    EXPECT_EQ(killedBy(first), SIGKILL);
    EXPECT_EQ(killedBy(second), SIGKILL);
    EXPECT_EQ(killedBy(bystander), 0);
}

TEST_F(ProcessTableWithChildren, StopsTheFileStartedThroughABindMountOfItsFolder) {
    const std::string mounted = dir.makeFolder("mounted");
    std::string refusal;
    const auto mount = BindMount::make(dir / "scan", mounted, refusal);
    if (!mount) {
        GTEST_SKIP() << "this system refuses a bind mount here (" << refusal
                     << "); it needs root and a container that allows mounts";
    }
    const std::string throughMount = dir / "mounted/virus.exe";
    ChildProcess viaMount(throughMount, "60");
    ASSERT_TRUE(viaMount.waitUntilRunning(throughMount));

    table.stopProgramsRunning(virus, stampOf(virus));
    EXPECT_EQ(killedBy(viaMount), SIGKILL);
    EXPECT_EQ(killedBy(first), SIGKILL);
    EXPECT_EQ(killedBy(bystander), 0);
}

TEST_F(ProcessTableWithChildren, StopsTheFileStartedByAPathLongerThanPathMax) {
    const DeepCopyOfSleep deep(dir.path());
    ChildProcess viaDeepPath(deep.folder(), "./virus.exe", "60");
    ASSERT_TRUE(viaDeepPath.waitUntilRunning(deep.stamp().identity()));

    table.stopProgramsRunning(deep.path(), deep.stamp());
    EXPECT_EQ(killedBy(viaDeepPath), SIGKILL);
    // Other files, though of the same name.
    EXPECT_EQ(killedBy(first), 0);
    EXPECT_EQ(killedBy(bystander), 0);
}

// The examined version of the file is gone though its inode is not: rewritten in place before
// the program started (its length and times moved on), or only touched. Either way the program
// runs what the scan never examined, and runs on; the examined version itself still stops.
TEST(ProcessTable, StopsOnlyTheExaminedVersionOfTheFile) {
    struct Case {
        const char* what;
        bool rewrite;
        bool touch;
        bool stopped;
    };
    const Case cases[] = {
        {"the examined version", false, false, true},
        {"rewritten in place: longer", true, false, false},
        {"only its times changed", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string virus = copyOfSleep(dir, "virus.exe");
        const auto examined = stampOf(virus);
        if (c.rewrite) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::FILE* file = std::fopen(virus.c_str(), "ab");
            ASSERT_NE(file, nullptr);
            std::fputs("appended", file);
            ASSERT_EQ(std::fclose(file), 0);
        }
        if (c.touch) {
            const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, virus.c_str(), times, 0), 0);
        }
        ASSERT_EQ(identityOf(virus), examined.identity());
        ChildProcess child(virus, "60");
        ASSERT_TRUE(child.waitUntilRunning(virus));
        trelin::platform::LinuxProcessService service;
        ProcessTable table(service);
        table.stopProgramsRunning(virus, examined);
        EXPECT_EQ(killedBy(child), c.stopped ? SIGKILL : 0);
    }
}

TEST(ProcessTable, StopsProgramsStartedAfterTheLastSnapshot) {
    TempDir dir;
    const std::string virus = copyOfSleep(dir, "virus.exe");
    trelin::platform::LinuxProcessService service;
    ProcessTable table(service);
    table.snapshotProcesses();

    ChildProcess first(virus, "60");
    ChildProcess second(virus, "60");
    ASSERT_TRUE(first.waitUntilRunning(virus));
    ASSERT_TRUE(second.waitUntilRunning(virus));
    table.stopProgramsRunning(virus, {});
    EXPECT_EQ(killedBy(first), SIGKILL);
    EXPECT_EQ(killedBy(second), SIGKILL);
}

} // namespace
