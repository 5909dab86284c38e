/*
 * Turns open handles and folder listings into FileFacts: attributes, a reparse tag and a stamp
 * whose times count nanoseconds from 1970. A caller opens with openExisting, reads with factsOf
 * and lets kindOf judge the attributes and tag. For a file that will not open, factsFromListing
 * searches its folder through forEachEntry instead, and those facts lack the volume serial and
 * file index. No state is kept between calls; failure comes back as an invalid handle, false or
 * nullopt.
 */
#include "platform/win32/Win32FileFacts.h"

#include "platform/IdentityTrust.h"
#include "platform/Paths.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Paths.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace trelin::platform {
namespace {

// FILETIME counts 100 ns steps from 1601; the stamps count nanoseconds from 1970.
constexpr std::int64_t FileTimeAt1970 = 116444736000000000;

std::int64_t nanosecondsSince1970(const FILETIME& time) {
    // The qualified name is needed: inside this unnamed namespace the FILETIME overload hides the
    // one that takes a 64-bit count.
    return platform::nanosecondsSince1970(static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime));
}

std::uint64_t joined(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

// One step past the 1970 mark, 116444736000000001, gives 100; a time shortly before 1970 gives a
// negative count.
std::int64_t nanosecondsSince1970(std::int64_t fileTime) {
    return (fileTime - FileTimeAt1970) * 100;
}

// Drops what is below one step: 250 ns becomes 2 steps past the 1970 mark, which converts back to
// 200.
std::int64_t fileTimeOf(std::int64_t nanoseconds) {
    return nanoseconds / 100 + FileTimeAt1970;
}

bool keepsTrustedIdentities(HANDLE handle) {
    wchar_t name[MAX_PATH + 1] = {};
    if (!GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, nullptr, name,
                                       MAX_PATH + 1)) {
        // A volume that will not name its file system counts as one whose identities cannot be
        // relied on.
        return false;
    }
    return trustsIdentitiesOfFileSystem(name);
}

Handle openExisting(std::string_view path, DWORD access, DWORD flags, DWORD share) {
    const auto wide = win32Path(path);
    if (!wide || wide->empty()) {
        // No system call has run yet, so the reason is set here for callers that read
        // GetLastError().
        SetLastError(ERROR_INVALID_NAME);
        return Handle();
    }
    return Handle(CreateFileW(wide->c_str(), access, share, nullptr, OPEN_EXISTING,
                              flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<FileFacts> factsOf(HANDLE handle, ChangeTime changeTime) {
    BY_HANDLE_FILE_INFORMATION information{};
    // Only this call decides success. If a later query fails, its field keeps its default and the
    // other facts are still returned.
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
    if (changeTime == ChangeTime::Read &&
        GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        facts.stamp.changedNs = nanosecondsSince1970(basic.ChangeTime.QuadPart);
    }
    // A failed tag query leaves 0: isLink() then says no, while kindOf() still answers Other.
    if (facts.isReparsePoint()) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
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
    // Tested before the directory bit, because a junction carries that bit too and would otherwise
    // pass for a folder to enter.
    if (facts.isLink() || (attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return EntryKind::Other;
    }
    if (facts.isReparsePoint() && reparseTag == 0) {
        return EntryKind::Other; // a reparse point of unknown kind is taken for a link
    }
    return facts.isDirectory() ? EntryKind::Directory : EntryKind::RegularFile;
}

// Entries reach `take` batch by batch, so some may have been handed over before a later batch
// fails and the result is false.
bool forEachEntry(HANDLE folder, const std::function<void(const ListedEntry&)>& take) {
    std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t)); // aligned for the records
    const auto bytes = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
    // The restart form begins at the first entry even if this handle was listed before; the later
    // requests continue from there.
    auto request = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, request, buffer.data(), bytes)) {
            const DWORD error = GetLastError();
            // An empty drive root has no entry at all, not even "." and "..".
            return error == ERROR_NO_MORE_FILES ||
                   (error == ERROR_FILE_NOT_FOUND && request == FileIdBothDirectoryRestartInfo);
        }
        request = FileIdBothDirectoryInfo;
        const auto* record = reinterpret_cast<const std::byte*>(buffer.data());
        for (;;) {
            FILE_ID_BOTH_DIR_INFO info{};
            // Only the fixed part is copied. The name stays in the buffer, so `entry.name` is
            // valid only during the call of `take`.
            std::memcpy(&info, record, offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
            ListedEntry entry;
            // The name has no terminator and its length is in bytes: 10 bytes make 5 characters.
            entry.name = std::wstring_view(reinterpret_cast<const wchar_t*>(
                                               record + offsetof(FILE_ID_BOTH_DIR_INFO, FileName)),
                                           info.FileNameLength / sizeof(wchar_t));
            entry.facts.attributes = info.FileAttributes;
            // For a reparse point the listing gives its tag where the size of its extended
            // attributes would be.
            entry.facts.reparseTag = entry.facts.isReparsePoint() ? info.EaSize : 0;
            entry.facts.stamp.length = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
            entry.facts.stamp.modifiedNs = nanosecondsSince1970(info.LastWriteTime.QuadPart);
            take(entry);
            if (info.NextEntryOffset == 0) {
                break;
            }
            record += info.NextEntryOffset;
        }
    }
}

std::optional<FileFacts> factsFromListing(HANDLE folder, std::string_view name) {
    const auto wide = wideFromUtf8(name);
    if (!wide || wide->empty()) {
        return std::nullopt;
    }
    // The system's names do not tell letter case apart.
    std::optional<FileFacts> facts;
    // The walk cannot be stopped early, so the test of `facts` keeps the first match. Its result
    // is ignored: a match found before a failure still counts.
    forEachEntry(folder, [&](const ListedEntry& entry) {
        if (!facts && CompareStringOrdinal(entry.name.data(), static_cast<int>(entry.name.size()),
                                           wide->data(), static_cast<int>(wide->size()),
                                           TRUE) == CSTR_EQUAL) {
            facts = entry.facts;
        }
    });
    return facts;
}

std::optional<FileFacts> factsFromListing(const std::string& path) {
    const auto separator = path.find_last_of("\\/");
    if (separator == std::string::npos) {
        return std::nullopt;
    }
    // The separator stays on the folder: "C:\pagefile.sys" is looked up in "C:\", since "C:" alone
    // does not name the root.
    const Handle folder = openExisting(path.substr(0, separator + 1), FILE_LIST_DIRECTORY, 0);
    if (!folder.valid()) {
        return std::nullopt;
    }
    return factsFromListing(folder.get(), lastComponent(path));
}

} // namespace trelin::platform
