#include "platform/Console.h"
#include "platform/win32/WideText.h"

// clang-format off: windows.h comes before the system headers that build on it.
#include <windows.h>
// clang-format on

#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace trelin::platform {
namespace {

UINT consoleCodePageBefore = 0;

void restoreConsoleCodePage() {
    SetConsoleOutputCP(consoleCodePageBefore);
}

} // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(utf8FromWide(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

bool isTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

void prepareConsole() {
    _setmode(_fileno(stdin), _O_BINARY); // a list of files read from it holds any byte
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    if (isTerminal(stdout) || isTerminal(stderr)) {
        // The console keeps its code page after the program ends: give the old one back.
        consoleCodePageBefore = GetConsoleOutputCP();
        if (consoleCodePageBefore != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
            std::atexit(restoreConsoleCodePage);
        }
    }
    const HANDLE progress = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(progress, &mode)) {
        SetConsoleMode(progress, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

void ignoreBrokenPipe() {} // a write to a closed pipe fails with an error: no signal comes

} // namespace trelin::platform
