/*
 * Converts paths between UTF-8 text and the wide form the system calls take. On the way in, a path
 * that is relative or needs normalising is made full by the system first, because the literal
 * prefix put on afterwards turns that processing off. On the way back the prefix is taken off
 * again.
 */
#include "platform/win32/Win32Paths.h"

#include "platform/win32/WideText.h"

#include <windows.h>

namespace trelin::platform {
namespace {

constexpr std::wstring_view LiteralPrefix = L"\\\\?\\";
constexpr std::wstring_view LiteralUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view DevicePrefix = L"\\\\.\\";

bool isDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Whether the path needs the system's normalisation: "/" separators, "." or ".." components,
// repeated separators.
bool needsNormalising(std::wstring_view path, std::size_t from) {
    if (path.find(L'/') != std::wstring_view::npos) {
        return true;
    }
    std::size_t start = from;
    while (start <= path.size()) {
        auto end = path.find(L'\\', start);
        if (end == std::wstring_view::npos) {
            end = path.size();
        }
        const auto component = path.substr(start, end - start);
        // An empty component at the very end is a trailing separator and passes: "C:\a\" is left
        // alone, while "C:\a\\b" is not.
        if (component == L"." || component == L".." || (component.empty() && end != path.size())) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::optional<std::wstring> fullPathOf(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return std::nullopt;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // The first call counts the terminating null and this one does not, so a length of `needed` or
    // more means the path grew between the two calls.
    if (length == 0 || length >= needed) {
        return std::nullopt;
    }
    full.resize(length);
    return full;
}

} // namespace

std::optional<std::wstring> win32Path(std::string_view path) {
    auto wide = wideFromUtf8(path);
    if (!wide || wide->empty()) {
        return wide;
    }
    std::wstring_view view = *wide;
    if (view.starts_with(LiteralPrefix) || view.starts_with(DevicePrefix)) {
        return wide;
    }
    const bool driveFull = view.size() >= 3 && isDriveLetter(view[0]) && view[1] == L':' &&
                           (view[2] == L'\\' || view[2] == L'/');
    const bool uncFull = view.size() >= 3 && view[0] == L'\\' && view[1] == L'\\';
    // The check starts after the root: from 0, the two leading separators of a UNC path would
    // count as repeated ones.
    if ((!driveFull && !uncFull) || needsNormalising(view, uncFull ? 2 : 3)) {
        auto full = fullPathOf(*wide);
        if (!full) {
            return std::nullopt;
        }
        wide = std::move(full);
        // The view still refers to the text that was just replaced.
        view = *wide;
        // A device name such as "NUL" comes back as "\\.\NUL", which the UNC branch below would
        // otherwise mangle.
        if (view.starts_with(LiteralPrefix) || view.starts_with(DevicePrefix)) {
            return wide;
        }
    }
    if (view.size() >= 3 && isDriveLetter(view[0]) && view[1] == L':' && view[2] == L'\\') {
        return std::wstring(LiteralPrefix) + *wide;
    }
    if (view.starts_with(L"\\\\")) {
        return std::wstring(LiteralUncPrefix) + std::wstring(view.substr(2));
    }
    return wide;
}

std::string ordinaryPath(std::wstring_view path) {
    // Tested before the shorter prefix, which also matches: that one would leave
    // "UNC\server\share" instead of "\\server\share".
    if (path.starts_with(LiteralUncPrefix)) {
        return "\\\\" + utf8FromWide(path.substr(LiteralUncPrefix.size()));
    }
    if (path.starts_with(LiteralPrefix)) {
        return utf8FromWide(path.substr(LiteralPrefix.size()));
    }
    return utf8FromWide(path);
}

} // namespace trelin::platform
