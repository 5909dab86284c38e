#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace trelin::testing {

// The program the end-to-end tests run: $TRELIN_BIN_DIR/trelin-scan, or trelin-scan beside
// the test executable when the variable is not set.
std::string binaryFolder();
std::string scannerPath();

// How a run of a program ended and what it wrote.
struct RunResult {
    bool exited = false;
    int exitCode = -1; // when it exited
    int signal = 0;    // when a signal ended it
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string program = scannerPath();
    std::string workingFolder;                                    // empty: this process's
    std::vector<std::pair<std::string, std::string>> environment; // set or replaced
    std::string stdoutFile;        // write stdout into this file instead of a pipe
    int stdoutPipeSize = 0;        // when not 0, the capacity of the stdout pipe in bytes
    bool stdoutReaderGone = false; // stdout is a pipe nobody reads: its reader closed at start
    int stderrPipeSize = 0;        // when not 0, the capacity of the stderr pipe in bytes
    bool stderrTerminal = false;   // stderr is a pseudo-terminal rather than a pipe
    bool terminalStopped = false;  // its output is suspended (as after Ctrl-S) until resumed
};

// A program running with its stdout and stderr captured. Ended and reaped when the object goes,
// so no test leaves a process behind.
class ScanRun {
public:
    ScanRun(const std::vector<std::string>& arguments, RunOptions options = {});
    ScanRun(const ScanRun&) = delete;
    ScanRun& operator=(const ScanRun&) = delete;
    ~ScanRun();

    pid_t pid() const { return m_pid; }

    // Waits until the program sits in a write to stdout that cannot go on (the pipe is full);
    // false when it ended first.
    bool waitUntilBlockedWritingStdout() const;
    // The same for stderr, when it is a pipe.
    bool waitUntilBlockedWritingStderr() const;
    // Waits until the program catches SIGINT; false when it ended first.
    bool waitUntilCatchingInterrupt() const;
    // Sends a signal and waits until the program has taken it (it is no longer pending), so that
    // whatever call it interrupted has already returned or been restarted.
    bool signalAndWaitUntilTaken(int signal) const;
    // Lets a suspended terminal write again.
    void resumeTerminal();

    // Reads stdout and stderr to their ends and waits for the program to end.
    RunResult finish();

private:
    bool waitUntilBlockedWriting(int descriptor) const;

    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_out = -1;            // our end of stdout, or -1
    int m_err = -1;            // our end of stderr: a pipe or the terminal's master side
    int m_terminalSlave = -1;  // kept while the terminal may have to be resumed
    std::string m_cacheFolder; // the empty cache folder made for this run, removed after it
};

// Runs a program to its end.
RunResult runScan(const std::vector<std::string>& arguments, RunOptions options = {});

// The lines of a text, each without its '\n'; a last line without '\n' is kept too.
std::vector<std::string> linesOf(const std::string& text);

} // namespace trelin::testing
