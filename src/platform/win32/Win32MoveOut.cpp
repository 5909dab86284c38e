// The steps a move out of the own folder takes on the file it restores, through the file's own
// handle: whatever the folders around it become, the facts and the rename reach that very file.

#include "platform/win32/Win32MoveOut.h"

#include "platform/Paths.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Entries.h"

#include <cstring>
#include <vector>

namespace trelin::platform {

bool renameInto(HANDLE file, HANDLE folder, const std::string& name, bool replace) {
    const auto wide = wideFromUtf8(name);
    if (!isEntryName(name) || !wide || wide->size() > 32767) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const std::size_t nameBytes = wide->size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFORMATION) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(nameBytes);
    std::memcpy(rename->FileName, wide->data(), nameBytes);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtSetInformationFile(
        file, &io, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation);
    if (status < 0) {
        SetLastError(RtlNtStatusToDosError(status));
        return false;
    }
    return true;
}

bool applyFacts(HANDLE file, const RestoredFacts& facts) {
    FILE_BASIC_INFO basic{}; // times left at 0 stay as they are
    basic.FileAttributes =
        (facts.mode & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    if (facts.modifiedNs != 0) {
        basic.LastWriteTime.QuadPart = fileTimeOf(facts.modifiedNs);
    }
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

void undoFacts(HANDLE file, const FileFacts& facts) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = facts.attributes == 0 ? FILE_ATTRIBUTE_NORMAL : facts.attributes;
    basic.LastWriteTime.QuadPart = fileTimeOf(facts.stamp.modifiedNs);
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

} // namespace trelin::platform
