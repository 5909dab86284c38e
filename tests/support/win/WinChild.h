#pragma once

// Windows test support: real child processes started with CreateProcessW.

#include <string>
#include <vector>
#include <windows.h>

namespace trelin::testing {

class TempDir;

// A copy of trelin-test-sleeper.exe (built beside the tests) at `relative` in the folder.
std::string copyOfSleeper(const TempDir& dir, const std::string& relative);

// A running program, terminated and waited for when the object goes.
class WinChild {
public:
    explicit WinChild(const std::string& executable);
    WinChild(const WinChild&) = delete;
    WinChild& operator=(const WinChild&) = delete;
    ~WinChild();

    DWORD pid() const { return m_process.dwProcessId; }
    // Waits until the process service reports `executable` as what the child runs.
    bool waitUntilListed(const std::string& executable) const;
    bool running() const;
    // Waits for the child to end (the sleeper ends by itself) and gives its exit code.
    DWORD exitCode() const;

private:
    PROCESS_INFORMATION m_process{};
};

// How a program ran to its end, with what it wrote.
struct ProgramRun {
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};

// Runs a program with its stdout and stderr captured; each argument reaches it as one argument,
// quoted as the C runtime reads a command line.
ProgramRun runProgram(const std::string& executable, const std::vector<std::string>& arguments);

// The lines of a text, each without its '\n'.
std::vector<std::string> linesOf(const std::string& text);

} // namespace trelin::testing
