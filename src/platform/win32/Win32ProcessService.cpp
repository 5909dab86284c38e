#include "platform/win32/Win32ProcessService.h"

#include "platform/win32/Win32FileFacts.h"
#include "platform/win32/Win32Handle.h"
#include "platform/win32/Win32Paths.h"

// clang-format off: windows.h comes before the system headers that build on it.
#include <windows.h>
// clang-format on

#include <array>
#include <psapi.h>
#include <string_view>
#include <tlhelp32.h>

namespace trelin::platform {
namespace {

// How long a terminated process is given to end: until then its executable cannot be deleted.
constexpr DWORD TerminationWaitMs = 2000;

bool isInternalForm(std::wstring_view path) {
    return path.starts_with(L"\\??\\") || path.starts_with(L"\\SystemRoot\\");
}

} // namespace

std::vector<ProcessId> Win32ProcessService::processIds() {
    std::vector<ProcessId> ids;
    const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) {
        return ids;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        ids.push_back(entry.th32ProcessID);
    }
    return ids;
}

std::string Win32ProcessService::executablePath(ProcessId pid) {
    const Handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process.valid()) {
        return {};
    }
    // The first module is the executable.
    std::array<HMODULE, 200> modules{};
    DWORD needed = 0;
    if (!EnumProcessModules(process.get(), modules.data(),
                            static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed) ||
        needed == 0) {
        return {};
    }
    std::wstring name(32768, L'\0'); // the longest path the system has
    const DWORD length = GetModuleFileNameExW(process.get(), modules[0], name.data(),
                                              static_cast<DWORD>(name.size()));
    if (length == 0) {
        return {};
    }
    name.resize(length);
    if (isInternalForm(name)) {
        return {};
    }
    return ordinaryPath(name);
}

std::optional<FileStamp> Win32ProcessService::executableStamp(ProcessId pid) {
    // The limited right is granted for more processes than the one the module list needs.
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.valid()) {
        return std::nullopt;
    }
    std::wstring name(32768, L'\0'); // the longest path the system has
    auto length = static_cast<DWORD>(name.size());
    if (!QueryFullProcessImageNameW(process.get(), 0, name.data(), &length) || length == 0) {
        return std::nullopt;
    }
    name.resize(length);
    // Its attributes only: that access goes with any sharing the running program holds.
    const Handle file = openExisting(ordinaryPath(name), FILE_READ_ATTRIBUTES, 0);
    if (!file.valid()) {
        return std::nullopt;
    }
    // With its change time, as the scan stamps the files it examines.
    const auto facts = factsOf(file.get(), ChangeTime::Read);
    if (!facts) {
        return std::nullopt;
    }
    return facts->stamp;
}

ProcessId Win32ProcessService::currentProcess() {
    return GetCurrentProcessId();
}

bool Win32ProcessService::terminate(ProcessId pid) {
    if (pid == 0) {
        return false; // the idle process
    }
    const Handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process.valid() || !TerminateProcess(process.get(), 0)) {
        return false;
    }
    WaitForSingleObject(process.get(), TerminationWaitMs);
    return true;
}

} // namespace trelin::platform
