/*
 * Starts a program with posix_spawn, captures its stdout and stderr, and reports how it ended. The
 * constructor prepares descriptors, environment and cache folder. A test may then watch the child
 * through /proc, signal it, or resume its terminal, and finally call finish, which drains both
 * outputs and reaps the child. The watching methods need a child that is not yet reaped, so they
 * belong before finish. The destructor kills a child that was never finished and removes the cache
 * folder.
 */
#include "ScanRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace trelin::testing {
namespace {

// Setting the descriptor to -1 makes a second call do nothing, so several paths may close the same
// member.
void closeIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Any nonzero result is a failure: the posix_spawn helpers return an error number, the other calls
// -1. A descriptor cannot be passed directly, as a valid one is nonzero; callers turn it into 0 or
// -1 first.
void check(int result, const char* what) {
    if (result != 0) {
        throw std::runtime_error(std::string("cannot start the program: ") + what);
    }
}

std::vector<std::string>
environmentWith(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::string> variables;
    for (char** item = environ; *item != nullptr; ++item) {
        const std::string variable = *item;
        bool replaced = false;
        for (const auto& change : changes) {
            // The "=" belongs to the comparison: a change to HOME drops "HOME=/x" but keeps
            // "HOMEPAGE=/x".
            replaced = replaced || variable.starts_with(change.first + "=");
        }
        if (!replaced) {
            variables.push_back(variable);
        }
    }
    for (const auto& [name, value] : changes) {
        variables.push_back(name + "=" + value);
    }
    // The program never looks in the user's own signature folder unless a test makes one.
    const bool dataFolderGiven =
        std::any_of(changes.begin(), changes.end(),
                    [](const auto& change) { return change.first == "XDG_DATA_HOME"; });
    if (!dataFolderGiven) {
        // An inherited value goes first; otherwise the child would get two entries of that name
        // and could read the old one.
        std::erase_if(variables, [](const std::string& variable) {
            return variable.starts_with("XDG_DATA_HOME=");
        });
        variables.push_back(
            std::string("XDG_DATA_HOME=").append(binaryFolder()).append("/no-user-data"));
    }
    return variables;
}

// The pointers lead into the strings themselves, so texts must stay alive and unchanged until
// posix_spawn has returned. The null at the end is how argv and the environment mark their length.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// False once the process has ended, even while it waits to be reaped.
bool processIsAlive(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("State:")) {
            // The line reads like "State: S (sleeping)"; a capital Z marks a zombie and X a dead
            // process.
            return line.find('Z') == std::string::npos && line.find('X') == std::string::npos;
        }
    }
    return false;
}

} // namespace

std::string binaryFolder() {
    // A variable set to nothing counts as not set.
    if (const char* folder = std::getenv("TRELIN_BIN_DIR"); folder != nullptr && *folder != '\0') {
        return folder;
    }
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

std::string scannerPath() {
    return binaryFolder() + "/trelin-scan";
}

ScanRun::ScanRun(const std::vector<std::string>& arguments, RunOptions options) {
    posix_spawn_file_actions_t actions;
    check(::posix_spawn_file_actions_init(&actions), "file actions");
    posix_spawnattr_t attributes;
    check(::posix_spawnattr_init(&attributes), "attributes");

    // The child starts with no signal blocked and the default action for the ones tests send,
    // whatever this process inherited.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    // An ignored signal stays ignored across exec, so a SIGINT ignored by the test runner would
    // never reach the child's default action without this set.
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    int childOut = -1;
    int childErr = -1;
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The file is opened without O_CREAT or O_TRUNC, so it must already exist. m_out then stays -1
    // and the result's out is empty.
    if (options.stdoutFile.empty()) {
        int ends[2];
        // Close-on-exec keeps both ends out of the child, apart from the copy dup2 makes as its
        // stdout. If the child held the reading end too, it would never see a broken pipe.
        check(::pipe2(ends, O_CLOEXEC), "stdout pipe");
        m_out = ends[0];
        childOut = ends[1];
        if (options.stdoutPipeSize > 0) {
            ::fcntl(childOut, F_SETPIPE_SZ, options.stdoutPipeSize);
        }
        if (options.stdoutReaderGone) {
            ::close(m_out); // as `| head` leaves it once head has ended
            m_out = -1;
        }
        ::posix_spawn_file_actions_adddup2(&actions, childOut, STDOUT_FILENO);
    } else {
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdoutFile.c_str(),
                                           O_WRONLY, 0);
    }
    if (options.stderrTerminal) {
        m_err = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The slave can be opened only after grantpt and unlockpt, and the chain stops at the
        // first that fails.
        check(m_err < 0 || ::grantpt(m_err) != 0 || ::unlockpt(m_err) != 0 ? -1 : 0,
              "pseudo-terminal");
        char name[128];
        check(::ptsname_r(m_err, name, sizeof name), "pseudo-terminal name");
        childErr = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        check(childErr < 0 ? -1 : 0, "pseudo-terminal slave");
        if (options.terminalStopped) {
            // Writes to the slave now block until resumeTerminal turns output on again.
            check(::tcflow(childErr, TCOOFF), "suspending the terminal");
        }
    } else {
        int ends[2];
        check(::pipe2(ends, O_CLOEXEC), "stderr pipe");
        m_err = ends[0];
        childErr = ends[1];
        if (options.stderrPipeSize > 0) {
            ::fcntl(childErr, F_SETPIPE_SZ, options.stderrPipeSize);
        }
    }
    ::posix_spawn_file_actions_adddup2(&actions, childErr, STDERR_FILENO);
    // File actions run in the order they were added, so a relative stdoutFile is resolved in this
    // process's folder, while a relative program path is looked up in the new one.
    if (!options.workingFolder.empty()) {
        ::posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    }

    std::vector<std::string> argv = {options.program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto argvPointers = pointersTo(argv);
    // Each run starts with an empty digest store, and reads every file as a first scan does,
    // unless the test names the cache folder.
    auto changes = options.environment;
    if (std::none_of(changes.begin(), changes.end(),
                     [](const auto& change) { return change.first == "XDG_CACHE_HOME"; })) {
        std::string cache = (std::filesystem::temp_directory_path() / "trelin-cli-cache-XXXXXX");
        // mkdtemp replaces the X characters in place. If it fails, m_cacheFolder stays empty and
        // the destructor has no folder to remove.
        if (::mkdtemp(cache.data()) != nullptr) {
            // A program run as another user (through setpriv) makes its own folder there.
            ::chmod(cache.c_str(), 01777);
            m_cacheFolder = cache;
            changes.emplace_back("XDG_CACHE_HOME", cache);
        }
    }
    auto environment = environmentWith(changes);
    auto environmentPointers = pointersTo(environment);
    const int spawned = ::posix_spawn(&m_pid, options.program.c_str(), &actions, &attributes,
                                      argvPointers.data(), environmentPointers.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // While this process holds a writing end, the reader gets no end of file and finish would wait
    // for ever.
    closeIfOpen(childOut);
    // The slave stays open here because resumeTerminal needs a descriptor to call tcflow on.
    if (options.terminalStopped && spawned == 0) {
        m_terminalSlave = childErr;
    } else {
        closeIfOpen(childErr);
    }
    // No destructor runs for an object whose constructor throws, so our ends are closed here.
    if (spawned != 0) {
        m_reaped = true;
        closeIfOpen(m_out);
        closeIfOpen(m_err);
        throw std::runtime_error("cannot start " + options.program);
    }
}

ScanRun::~ScanRun() {
    // An unreaped child keeps its pid even after it has ended, so the signal cannot hit a
    // stranger. The child is gone before its cache folder is removed.
    if (!m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    closeIfOpen(m_terminalSlave);
    closeIfOpen(m_out);
    closeIfOpen(m_err);
    if (!m_cacheFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_cacheFolder, ignored);
    }
}

bool ScanRun::waitUntilBlockedWritingStdout() const {
    return waitUntilBlockedWriting(1);
}

bool ScanRun::waitUntilBlockedWritingStderr() const {
    return waitUntilBlockedWriting(2);
}

bool ScanRun::waitUntilBlockedWriting(int descriptor) const {
    // /proc/<pid>/syscall: the number and arguments of the call the process is blocked in,
    // "running" while it runs.
    const std::string call = "/proc/" + std::to_string(m_pid) + "/syscall";
    // On x86-64, where write is call 1, the stdout prefix is "1 0x1 ". The last space keeps
    // descriptor 1 from matching 0x10. Only write itself matches, not writev.
    const std::string writingStdout =
        std::to_string(SYS_write) + " 0x" + std::to_string(descriptor) + " ";
    for (;;) {
        std::ifstream in(call);
        std::string line;
        if (!std::getline(in, line)) {
            return false;
        }
        if (line.starts_with(writingStdout)) {
            return true;
        }
        if (!processIsAlive(m_pid)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool ScanRun::waitUntilCatchingInterrupt() const {
    const std::string status = "/proc/" + std::to_string(m_pid) + "/status";
    // Signal n is bit n - 1 of the mask: SIGINT is 2, so the bit is 0x2, and "SigCgt:
    // 0000000000004002" has it set. Until then a SIGINT would simply end the child.
    const unsigned long long interrupt = 1ull << (SIGINT - 1);
    for (;;) {
        std::ifstream in(status);
        std::string line;
        while (std::getline(in, line)) {
            if (line.starts_with("SigCgt:") &&
                (std::stoull(line.substr(7), nullptr, 16) & interrupt) != 0) {
                return true;
            }
        }
        if (!processIsAlive(m_pid)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// False only when the signal could not be sent. A child that the signal ended counts as having
// taken it, so the result is true for that too.
bool ScanRun::signalAndWaitUntilTaken(int signal) const {
    if (::kill(m_pid, signal) != 0) {
        return false;
    }
    const std::string status = "/proc/" + std::to_string(m_pid) + "/status";
    const unsigned long long bit = 1ull << (signal - 1);
    for (;;) {
        std::ifstream in(status);
        std::string line;
        bool pending = false;
        while (std::getline(in, line)) {
            // SigPnd lists what waits for the thread, ShdPnd what waits for the whole process,
            // where kill puts its signal; both must be clear.
            if ((line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) &&
                (std::stoull(line.substr(7), nullptr, 16) & bit) != 0) {
                pending = true;
            }
        }
        if (!pending || !processIsAlive(m_pid)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ScanRun::resumeTerminal() {
    if (m_terminalSlave >= 0) {
        ::tcflow(m_terminalSlave, TCOON);
        closeIfOpen(m_terminalSlave);
    }
}

// Call it once, as the output and the exit status can be collected only once. The terminal is
// resumed first, or a child blocked on it would never end.
RunResult ScanRun::finish() {
    resumeTerminal();
    RunResult result;
    // Both outputs are polled together: reading one to its end first could hang while the child
    // blocks on the other's full pipe. poll passes over an entry whose descriptor is -1.
    pollfd ends[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    while (ends[0].fd >= 0 || ends[1].fd >= 0) {
        if (::poll(ends, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN, because a closed pipe may report POLLHUP
            // alone.
            if (ends[i].fd < 0 || ends[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const auto got = ::read(ends[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // The end of a pipe, or EIO once the terminal's last user has gone.
                ::close(ends[i].fd);
                ends[i].fd = -1;
            }
        }
    }
    // The loop closes through its own copies in ends, so the members are cleared lest the
    // destructor close a number that has been given out again.
    m_out = -1;
    m_err = -1;

    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The pid may be reused from now on, so the destructor must not signal it.
    m_reaped = true;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

RunResult runScan(const std::vector<std::string>& arguments, RunOptions options) {
    // The temporary is destroyed at the end of this statement, so the run's own cache folder is
    // removed before the caller sees the result.
    return ScanRun(arguments, std::move(options)).finish();
}

// "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", and an empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace trelin::testing
