#include "platform/win32/Win32Shell.h"

#include "platform/win32/WideText.h"

// clang-format off: windows.h comes before the system headers that build on it.
#include <windows.h>
// clang-format on

#include <shellapi.h>

namespace trelin::platform {
namespace {

bool openWithShell(const std::string& target) {
    const auto wide = wideFromUtf8(target);
    if (!wide || wide->empty()) {
        return false;
    }
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32; // smaller values are error codes
}

} // namespace

bool Win32Shell::openAddress(const std::string& address) {
    return openWithShell(address);
}

bool Win32Shell::runScript(const std::string& path) {
    return openWithShell(path);
}

} // namespace trelin::platform
