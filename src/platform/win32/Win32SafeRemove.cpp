// Removing a file only while it is the one that was examined, for delete and for the own
// folder's removals: the entry is opened without following a reparse point, checked through its
// handle, and marked delete-on-close through that same handle, so a file renamed into its place
// after the look is never the one removed. The moves use the same check before they rename.

#include "platform/win32/Win32SafeRemove.h"

#include "platform/win32/Win32FileSystem.h"

#include <utility>

namespace trelin::platform {

Change changeOfOpenFailure(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Change::Missing
                                                                          : Change::Failed;
}

bool isNotThere(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

CheckedEntry checkedEntry(Handle handle, const FileStamp& expected) {
    CheckedEntry entry;
    entry.handle = std::move(handle);
    if (!entry.handle.valid()) {
        entry.problem = changeOfOpenFailure(GetLastError());
        return entry;
    }
    const auto facts = factsOf(entry.handle.get());
    if (!facts) {
        entry.problem = Change::Failed;
    } else if (facts->isDirectory() || facts->isLink() || !sameVersion(expected, facts->stamp)) {
        entry.problem = Change::Changed;
    } else {
        entry.facts = *facts;
    }
    return entry;
}

CheckedEntry openChecked(const std::string& path, const FileStamp& expected, DWORD access) {
    return checkedEntry(
        openExisting(path, access | FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT), expected);
}

bool setAttributes(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO basic{}; // times left at 0 stay as they are
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

bool markForDeletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

Change removeChecked(CheckedEntry& entry) {
    const DWORD attributes = entry.facts.attributes;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly &&
        !setAttributes(entry.handle.get(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
        return Change::Failed;
    }
    if (markForDeletion(entry.handle.get())) {
        return Change::Done; // gone when the handle closes
    }
    if (readOnly) {
        setAttributes(entry.handle.get(), attributes);
    }
    return Change::Failed;
}

void discardHeld(Handle& file) {
    if (file.valid()) {
        setAttributes(file.get(), FILE_ATTRIBUTE_NORMAL);
        markForDeletion(file.get());
        file.close();
    }
}

Change Win32FileSystem::deleteFile(const std::string& path, const FileStamp& expected) {
    CheckedEntry entry = openChecked(path, expected, DELETE | FILE_WRITE_ATTRIBUTES);
    return entry.problem == Change::Done ? removeChecked(entry) : entry.problem;
}

} // namespace trelin::platform
