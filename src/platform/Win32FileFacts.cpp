/*
 * Opens existing Windows files and folders and gathers their attributes, stamp and reparse tag.
 * factsOf asks an open handle and gives the full identity; factsFromListing asks the parent
 * folder's listing instead, for a path that cannot be opened. kindOf then sorts either result into
 * folder, regular file or other.
 */
#include "platform/Win32FileFacts.h"

#include "platform/Win32Paths.h"

namespace trelin::platform {
namespace {

// FILETIME counts 100 ns steps from 1601; the stamps count nanoseconds from 1970.
constexpr std::int64_t FileTimeAt1970 = 116444736000000000;

std::int64_t nanosecondsSince1970(std::int64_t fileTime) {
    // One second after the 1970 mark is 10000000 steps further, times 100 gives 1000000000 ns.
    return (fileTime - FileTimeAt1970) * 100;
}

std::int64_t nanosecondsSince1970(const FILETIME& time) {
    return nanosecondsSince1970(static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime));
}

std::uint64_t joined(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

Handle openExisting(std::string_view path, DWORD access, DWORD flags, DWORD share) {
    const auto wide = win32Path(path);
    if (!wide || wide->empty()) {
        // Callers read GetLastError after an invalid handle, so a path that never reached the
        // system must leave an error of its own.
        SetLastError(ERROR_INVALID_NAME);
        return Handle();
    }
    // Without backup semantics CreateFileW refuses to open a folder.
    return Handle(CreateFileW(wide->c_str(), access, share, nullptr, OPEN_EXISTING,
                              flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<FileFacts> factsOf(HANDLE handle, ChangeTime changeTime) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        return std::nullopt;
    }
    FileFacts facts;
    facts.attributes = information.dwFileAttributes;
    facts.stamp.device = information.dwVolumeSerialNumber;
    facts.stamp.inode = joined(information.nFileIndexHigh, information.nFileIndexLow);
    facts.stamp.length = joined(information.nFileSizeHigh, information.nFileSizeLow);
    facts.stamp.modifiedNs = nanosecondsSince1970(information.ftLastWriteTime);
    FILE_BASIC_INFO basic{};
    // Change time needs a second query, so callers that don't compare it can skip it; if the query
    // fails, the other facts still count.
    if (changeTime == ChangeTime::Read &&
        GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        facts.stamp.changedNs = nanosecondsSince1970(basic.ChangeTime.QuadPart);
    }
    if (facts.isReparsePoint()) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        // On failure the tag stays unset, and kindOf files a reparse point with tag 0 under Other.
        if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
            facts.reparseTag = tag.ReparseTag;
        }
    }
    return facts;
}

EntryKind kindOf(DWORD attributes, DWORD reparseTag) {
    FileFacts facts;
    facts.attributes = attributes;
    facts.reparseTag = reparseTag;
    if (facts.isLink() || (attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return EntryKind::Other;
    }
    if (facts.isReparsePoint() && reparseTag == 0) {
        return EntryKind::Other; // a reparse point of unknown kind is taken for a link
    }
    // Reparse points that are not links, such as cloud or deduplicated files, get here and count
    // as the file or folder they stand for.
    return facts.isDirectory() ? EntryKind::Directory : EntryKind::RegularFile;
}

std::optional<FileFacts> factsFromListing(const std::string& path) {
    // FindFirstFileExW would expand these and report the first match, a different file.
    if (path.find_first_of("*?") != std::string::npos) {
        return std::nullopt; // a pattern, not a name
    }
    const auto wide = win32Path(path);
    if (!wide) {
        return std::nullopt;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        FindFirstFileExW(wide->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    FindClose(search);
    FileFacts facts;
    facts.attributes = found.dwFileAttributes;
    if (facts.isReparsePoint()) {
        // dwReserved0 holds the reparse tag only when the reparse attribute is set.
        facts.reparseTag = found.dwReserved0;
    }
    // Find data carries no volume serial or file index, so device and inode stay unset and this
    // stamp cannot identify the file.
    facts.stamp.length = joined(found.nFileSizeHigh, found.nFileSizeLow);
    facts.stamp.modifiedNs = nanosecondsSince1970(found.ftLastWriteTime);
    return facts;
}

} // namespace trelin::platform
