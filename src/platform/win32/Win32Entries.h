#pragma once

// Internal to the Windows services: the entries of a folder held by its handle, reached relative
// to it.

#include "platform/FileSystem.h"
#include "platform/win32/Win32FileFacts.h"
#include "platform/win32/Win32Handle.h"

#include <optional>
#include <string>
#include <vector>
#include <winternl.h>

namespace trelin::platform {

// What a folder is opened with to list it, open its entries and climb through it.
inline constexpr ACCESS_MASK FolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

// Opens (FILE_OPEN) or makes (FILE_CREATE) the entry `name` of the folder held by `folder`,
// relative to that handle; with FILE_OPEN_REPARSE_POINT among the options never through a
// reparse point. The last error tells why an invalid handle came back.
Handle openEntry(HANDLE folder, const std::string& name, ACCESS_MASK access, ULONG options,
                 ULONG disposition = FILE_OPEN);

// A handle that reads a disk file, never a folder, device or pipe; its facts in `facts`, with
// its change time when `changeTime` asks (a file opened for a scan: the digest store keeps it).
bool holdsDiskFile(const Handle& handle, FileFacts& facts,
                   ChangeTime changeTime = ChangeTime::Skip);

// A handle that holds a folder, not a link (junction, symbolic link) nor a file.
bool holdsFolder(const Handle& handle);

// The entries of the folder held by `folder`, as FileSystem::listFolder gives them.
std::optional<std::vector<FolderEntry>> entriesOfFolder(HANDLE folder, unsigned mask);

// What the entry `name` of the folder held by `folder` is, as OpenFolder::pathInfo tells.
std::optional<PathInfo> entryInfo(HANDLE folder, const std::string& name);

} // namespace trelin::platform
