/*
 * Converts text between UTF-8 and UTF-16 with two system calls each way: the first measures the
 * result, the second fills a string of that size.
 */
#include "platform/win32/WideText.h"

#include <climits>
#include <windows.h>

namespace trelin::platform {

std::optional<std::wstring> wideFromUtf8(std::string_view text) {
    // The system call fails on a length of 0, which would make empty text look invalid.
    if (text.empty()) {
        return std::wstring();
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    const int length = static_cast<int>(text.size());
    // The explicit length leaves out a terminator: the two bytes of "é" need 1 unit.
    const int needed =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                            needed) != needed) {
        return std::nullopt;
    }
    return wide;
}

std::string utf8FromWide(std::wstring_view text) {
    // Empty, oversized and unconvertible text all give an empty string, so a caller cannot tell
    // them apart.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

} // namespace trelin::platform
