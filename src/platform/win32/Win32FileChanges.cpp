// The Win32FileSystem operations that change the file system: make, reset, delete and move.

#include "platform/win32/Win32FileFacts.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Paths.h"

namespace trelin::platform {
namespace {

Change changeFailedWith(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return Change::Missing;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return Change::Exists;
    default:
        return Change::Failed;
    }
}

} // namespace

Change Win32FileSystem::makeFolder(const std::string& path, unsigned) {
    const auto wide = win32Path(path);
    if (!wide || wide->empty()) {
        return Change::Failed;
    }
    if (CreateDirectoryW(wide->c_str(), nullptr)) {
        return Change::Done;
    }
    return GetLastError() == ERROR_ALREADY_EXISTS ? Change::Exists : Change::Failed;
}

bool Win32FileSystem::resetAttributes(const std::string& path) {
    // Through a handle on the entry itself, so a link swapped in cannot redirect the change.
    const Handle handle = openExisting(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                       FILE_FLAG_OPEN_REPARSE_POINT);
    const auto facts = handle.valid() ? factsOf(handle.get()) : std::nullopt;
    if (!facts || kindOf(facts->attributes, facts->reparseTag) != EntryKind::RegularFile) {
        return false;
    }
    FILE_BASIC_INFO basic{}; // times left at 0 stay as they are
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle.get(), FileBasicInfo, &basic, sizeof basic) != 0;
}

Change Win32FileSystem::deleteFile(const std::string& path) {
    const auto wide = win32Path(path);
    if (!wide || wide->empty()) {
        return Change::Failed;
    }
    if (DeleteFileW(wide->c_str())) {
        return Change::Done;
    }
    const auto outcome = changeFailedWith(GetLastError());
    return outcome == Change::Missing ? outcome : Change::Failed;
}

Change Win32FileSystem::moveFile(const std::string& source, const std::string& destination,
                                 unsigned) {
    const auto from = win32Path(source);
    const auto to = win32Path(destination);
    if (!from || !to || from->empty() || to->empty()) {
        return Change::Failed;
    }
    FileFacts moving;
    {
        const Handle handle =
            openExisting(source, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
        if (!handle.valid()) {
            const auto outcome = changeFailedWith(GetLastError());
            return outcome == Change::Missing ? outcome : Change::Failed;
        }
        const auto facts = factsOf(handle.get());
        if (!facts || (facts->isDirectory() && !facts->isLink())) {
            return Change::Failed; // a folder put where the file was is never taken for it
        }
        moving = *facts;
    }
    // Without MOVEFILE_REPLACE_EXISTING: an existing destination is never replaced.
    if (MoveFileExW(from->c_str(), to->c_str(), 0)) {
        return Change::Done;
    }
    DWORD error = GetLastError();
    if (error == ERROR_NOT_SAME_DEVICE) {
        // Another volume: the system copies, flushes (write-through) and deletes the source.
        if (MoveFileExW(from->c_str(), to->c_str(),
                        MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
            // When the source cannot be deleted after the copy, the call still succeeds and
            // leaves both. Then nothing was moved: the copy goes and the source stays whole.
            const Handle left =
                openExisting(source, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
            const auto leftFacts = left.valid() ? factsOf(left.get()) : std::nullopt;
            if (leftFacts && leftFacts->sameFileAs(moving)) {
                resetAttributes(destination);
                DeleteFileW(to->c_str());
                return Change::Failed;
            }
            return Change::Done;
        }
        error = GetLastError();
    }
    const auto outcome = changeFailedWith(error);
    // A path that is not found now is the destination's folder: the source was there.
    return outcome == Change::Missing && error == ERROR_PATH_NOT_FOUND ? Change::Failed : outcome;
}

} // namespace trelin::platform
