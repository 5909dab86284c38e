#pragma once

// Internal to the Windows services: opening a path and reading what its handle tells.

#include "platform/FileSystem.h"
#include "platform/win32/Win32Handle.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trelin::platform {

inline constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What a handle tells about the file or folder it holds.
struct FileFacts {
    DWORD attributes = 0;
    DWORD reparseTag = 0; // 0 unless the attributes carry FILE_ATTRIBUTE_REPARSE_POINT
    FileStamp stamp;

    bool isDirectory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool isReparsePoint() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    // A junction, a symbolic link or any other reparse point that stands for another name.
    bool isLink() const { return isReparsePoint() && (reparseTag & 0x20000000U) != 0; }
    bool sameFileAs(const FileFacts& other) const {
        return stamp.device == other.stamp.device && stamp.inode == other.stamp.inode;
    }
};

// Opens an existing file or folder (CreateFileW, OPEN_EXISTING, folders too). `flags` adds to
// FILE_FLAG_BACKUP_SEMANTICS, e.g. FILE_FLAG_OPEN_REPARSE_POINT not to follow a link. The last
// error tells why an invalid handle came back.
Handle openExisting(std::string_view path, DWORD access, DWORD flags, DWORD share = ShareAll);

// Which facts a caller needs: the change time costs a call of its own, and opening a file to
// read it needs only the attributes, the length and the file's identity.
enum class ChangeTime : bool { Skip, Read };

std::optional<FileFacts> factsOf(HANDLE handle, ChangeTime changeTime = ChangeTime::Read);

// Whether the volume of the file or folder `handle` holds keeps identities a stored digest may
// be trusted by (platform/IdentityTrust.h), by its file system's name.
bool keepsTrustedIdentities(HANDLE handle);

// What a folder's listing tells of one entry. No device and file index: the stamp holds the
// length and the time of the last write.
struct ListedEntry {
    std::wstring_view name;
    FileFacts facts;
};

// Hands every entry of the folder held by `folder` (opened with FILE_LIST_DIRECTORY) to `take`,
// "." and ".." included, from its first; false when the folder cannot be read through to its
// end. The one way the Windows services list a folder.
bool forEachEntry(HANDLE folder, const std::function<void(const ListedEntry&)>& take);

// The facts of an entry from its folder's listing, for a file that cannot be opened even to read
// its attributes (one held open without sharing, such as the page file): the entry `name` of
// the folder held by `folder`, or the one a path names.
std::optional<FileFacts> factsFromListing(HANDLE folder, std::string_view name);
std::optional<FileFacts> factsFromListing(const std::string& path);

// Nanoseconds since 1970 of a FILETIME count (100 ns steps since 1601).
std::int64_t nanosecondsSince1970(std::int64_t fileTime);
// The FILETIME count of nanoseconds since 1970 (to 100 ns).
std::int64_t fileTimeOf(std::int64_t nanoseconds);

// What an entry is, from its attributes. Links (junctions, symbolic links) are Other, so they are
// never entered nor opened; a folder or file whose reparse point is not a link (cloud or
// deduplicated files keep their data that way) is what its other attributes say.
EntryKind kindOf(DWORD attributes, DWORD reparseTag);

} // namespace trelin::platform
