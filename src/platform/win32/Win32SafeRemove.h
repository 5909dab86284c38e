#pragma once

// Internal to the Windows file services: an entry opened for a change and checked, through the
// handle that will change it, against the version that was examined; and its removal through
// that very handle, on close.

#include "platform/FileSystem.h"
#include "platform/win32/Win32FileFacts.h"
#include "platform/win32/Win32Handle.h"

#include <string>

namespace trelin::platform {

// What an open that failed with `error` means for a change: Missing or Failed.
Change changeOfOpenFailure(DWORD error);

// Whether a failed open's `error` says the entry, or a folder above it, is not there.
bool isNotThere(DWORD error);

// The entry a path names, opened for a change without following a reparse point, when it is
// still the version `expected` of the file that was examined.
struct CheckedEntry {
    Handle handle;
    FileFacts facts;
    Change problem = Change::Done; // Done when the entry is the one expected
};

// Checks the entry held by `handle` (its open failed when invalid) against `expected`.
CheckedEntry checkedEntry(Handle handle, const FileStamp& expected);

// The entry `path` names, opened with `access` without following a reparse point, checked.
CheckedEntry openChecked(const std::string& path, const FileStamp& expected, DWORD access);

// Gives the file held by `handle` the attributes `attributes` (0: none), keeping its times.
bool setAttributes(HANDLE handle, DWORD attributes);

// Marks what `handle` holds to go when its last handle closes.
bool markForDeletion(HANDLE handle);

// Removes the checked entry (when its handle closes). A read-only file cannot be deleted on
// Windows: the attribute goes first, on this very file, and comes back when the removal fails.
Change removeChecked(CheckedEntry& entry);

// A file this program made and no longer wants: it goes when its handle closes.
void discardHeld(Handle& file);

} // namespace trelin::platform
