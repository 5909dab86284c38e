/*
 * Starts real Windows programs for tests in two ways that share one launcher. A WinChild runs a
 * program without arguments or redirection and holds its handles until the destructor ends it,
 * while runProgram passes the launcher two pipes, drains both and returns once the program has
 * ended. Paths and arguments arrive as UTF-8 and are widened just before CreateProcessW.
 */
#include "support/win/WinChild.h"

#include "platform/NativeServices.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

#include <filesystem>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace trelin::testing {
namespace {

std::wstring wide(const std::string& utf8) {
    const auto path = nativePath(utf8);
    return path.wstring();
}

// One argument as the C runtime splits a command line: quoted when it holds a space, a tab or a
// quote, backslashes doubled where a quote follows them.
std::wstring quoted(const std::wstring& argument) {
    // An empty argument goes on to be quoted, since nothing between two spaces would vanish from
    // the child's argument list.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character is known. Before a quote they are
        // doubled plus one, so one backslash and a quote become three backslashes and a quote;
        // before other characters they stay as they were.
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result.push_back(c);
    }
    // These now stand before the closing quote, and an undoubled last one would escape it.
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

PROCESS_INFORMATION start(const std::string& executable, const std::vector<std::string>& arguments,
                          HANDLE out, HANDLE err) {
    std::wstring commandLine = quoted(wide(executable));
    for (const auto& argument : arguments) {
        commandLine += L" " + quoted(wide(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const bool capture = out != nullptr;
    if (capture) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = out;
        startup.hStdError = err;
    }
    PROCESS_INFORMATION process{};
    const std::wstring program = wide(executable);
    // The command line goes in as a writable buffer because CreateProcessW may modify it. Handles
    // are inherited only when capturing, which the standard handles need to reach the child.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, capture, 0, nullptr,
                        nullptr, &startup, &process)) {
        throw std::runtime_error("cannot start " + executable);
    }
    return process;
}

std::string readAll(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    // ReadFile fails once the last write end is closed, and that ends the loop.
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

} // namespace

std::string copyOfSleeper(const TempDir& dir, const std::string& relative) {
    const std::string copy = dir / relative;
    fs::create_directories(nativePath(copy).parent_path());
    const std::string sleeper = platform::NativeFileSystem().programFolder() +
                                platform::PathSeparator + "trelin-test-sleeper.exe";
    fs::copy_file(nativePath(sleeper), nativePath(copy), fs::copy_options::overwrite_existing);
    return copy;
}

WinChild::WinChild(const std::string& executable)
    : m_process(start(executable, {}, nullptr, nullptr)) {}

WinChild::~WinChild() {
    TerminateProcess(m_process.hProcess, 1);
    // Termination is asynchronous, and the executable's file cannot be deleted while the process
    // still runs from it.
    WaitForSingleObject(m_process.hProcess, INFINITE);
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
}

bool WinChild::waitUntilListed(const std::string& executable) const {
    platform::NativeProcessService processes;
    // Sleeps for at least ten seconds in total (2000 times 5 ms) before giving up. The comparison
    // is by exact text, so the path must be spelled as the service spells it.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        if (processes.executablePath(pid()) == executable) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool WinChild::running() const {
    return WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
}

DWORD WinChild::exitCode() const {
    // Without the wait, a running child would yield STILL_ACTIVE instead of its exit code.
    WaitForSingleObject(m_process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}

ProgramRun runProgram(const std::string& executable, const std::vector<std::string>& arguments) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr;
    HANDLE outWrite = nullptr;
    HANDLE errRead = nullptr;
    HANDLE errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inheritable, 0) ||
        !CreatePipe(&errRead, &errWrite, &inheritable, 0)) {
        throw std::runtime_error("cannot make pipes");
    }
    // Only the child's ends are inherited.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    const PROCESS_INFORMATION process = start(executable, arguments, outWrite, errWrite);
    // The parent's copies of the write ends must go before reading, or the pipes would never
    // report their end.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    ProgramRun run;
    // Both pipes are drained at once: a child blocked on a full stderr pipe would never close
    // stdout, and reading them in turn would hang.
    std::thread errReader([&] { run.err = readAll(errRead); });
    run.out = readAll(outRead);
    errReader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(outRead);
    CloseHandle(errRead);
    return run;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final newline adds no empty line, but inner ones count: "a\n\nb\n" gives "a", "" and "b".
    // An empty text gives no lines.
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace trelin::testing
