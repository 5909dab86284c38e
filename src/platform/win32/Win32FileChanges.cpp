// The Win32FileSystem operations that change the file system: delete, and moves into a folder of
// the program's own. Each works on a handle to the entry it checked, so a file renamed into the
// place of the one examined is never the one changed.

#include "platform/Paths.h"
#include "platform/win32/Win32FileFacts.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Paths.h"

#include <cstring>
#include <vector>

namespace trelin::platform {
namespace {

Change changeOfOpenFailure(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Change::Missing
                                                                          : Change::Failed;
}

// The entry a path names, opened for a change without following a reparse point, when it is
// still the version `expected` of the file that was examined.
struct CheckedEntry {
    Handle handle;
    FileFacts facts;
    Change problem = Change::Done; // Done when the entry is the one expected
};

CheckedEntry openChecked(const std::string& path, const FileStamp& expected, DWORD access) {
    CheckedEntry entry;
    entry.handle = openExisting(path, access | FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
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

bool setAttributes(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO basic{}; // times left at 0 stay as they are
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

class Win32OwnFolder final : public OwnFolder {
public:
    Win32OwnFolder(Handle folder, std::string path)
        : m_folder(std::move(folder)), m_path(std::move(path)) {}

    Change moveHere(const std::string& source, const FileStamp& expected, const std::string& name,
                    unsigned) override {
        if (!isEntryName(name)) {
            return Change::Failed;
        }
        const std::string destination = withTrailingSeparator(m_path) + name;
        const auto wide = win32Path(destination);
        if (!wide || wide->empty()) {
            return Change::Failed;
        }
        {
            CheckedEntry entry = openChecked(source, expected, DELETE | FILE_WRITE_ATTRIBUTES);
            if (entry.problem != Change::Done) {
                return entry.problem;
            }
            // Renamed through the handle of the entry just checked, never replacing.
            const std::size_t nameBytes = wide->size() * sizeof(wchar_t);
            std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
            auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
            rename->ReplaceIfExists = FALSE;
            rename->RootDirectory = nullptr;
            rename->FileNameLength = static_cast<DWORD>(nameBytes);
            std::memcpy(rename->FileName, wide->data(), nameBytes);
            if (SetFileInformationByHandle(entry.handle.get(), FileRenameInfo, rename,
                                           static_cast<DWORD>(buffer.size()))) {
                // Ours now: read-only, hidden and system would only hide it from the user.
                setAttributes(entry.handle.get(), 0);
                return Change::Done;
            }
            const DWORD error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
                return Change::Exists;
            }
            if (error != ERROR_NOT_SAME_DEVICE) {
                return Change::Failed;
            }
        }
        return moveAcrossVolumes(source, expected, *wide);
    }

private:
    // Another volume: the system copies, flushes (write-through) and deletes the source.
    Change moveAcrossVolumes(const std::string& source, const FileStamp& expected,
                             const std::wstring& destination) {
        const auto from = win32Path(source);
        if (!from || from->empty()) {
            return Change::Failed;
        }
        if (!MoveFileExW(from->c_str(), destination.c_str(),
                         MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Change::Exists
                                                                               : Change::Failed;
        }
        // Ours now: read-only, hidden and system would only hide it from the user.
        const Handle moved = openExisting(ordinaryPath(destination),
                                          DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                          FILE_FLAG_OPEN_REPARSE_POINT);
        if (moved.valid()) {
            setAttributes(moved.get(), 0);
        }
        // When the source cannot be deleted after the copy, the call still succeeds and leaves
        // both. Then nothing was moved: the copy goes and the source stays whole.
        const Handle left =
            openExisting(source, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
        const auto leftFacts = left.valid() ? factsOf(left.get()) : std::nullopt;
        if (leftFacts && leftFacts->stamp.identity() == expected.identity()) {
            FILE_DISPOSITION_INFO disposition{};
            disposition.DeleteFile = TRUE;
            if (moved.valid()) {
                SetFileInformationByHandle(moved.get(), FileDispositionInfo, &disposition,
                                           sizeof disposition);
            }
            return Change::Failed;
        }
        return Change::Done;
    }

    Handle m_folder; // held without FILE_SHARE_DELETE: it cannot be renamed or removed meanwhile
    std::string m_path;
};

} // namespace

OwnFolderOpening Win32FileSystem::openOwnFolder(const std::string& path, unsigned) {
    const auto wide = win32Path(path);
    if (!wide || wide->empty()) {
        return {nullptr, OwnFolderProblem::Unusable};
    }
    if (!CreateDirectoryW(wide->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return {nullptr, OwnFolderProblem::Unusable};
    }
    Handle folder = openExisting(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                 FILE_FLAG_OPEN_REPARSE_POINT, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const auto facts = folder.valid() ? factsOf(folder.get()) : std::nullopt;
    if (!facts) {
        return {nullptr, OwnFolderProblem::Unusable};
    }
    if (facts->isLink()) {
        return {nullptr, OwnFolderProblem::Link};
    }
    if (!facts->isDirectory()) {
        return {nullptr, OwnFolderProblem::NotAFolder};
    }
    return {std::make_unique<Win32OwnFolder>(std::move(folder),
                                             std::string(withoutTrailingSeparators(path))),
            OwnFolderProblem::None};
}

Change Win32FileSystem::deleteFile(const std::string& path, const FileStamp& expected) {
    CheckedEntry entry = openChecked(path, expected, DELETE | FILE_WRITE_ATTRIBUTES);
    if (entry.problem != Change::Done) {
        return entry.problem;
    }
    // A read-only file cannot be deleted on Windows: the attribute goes first, on this very file.
    const DWORD attributes = entry.facts.attributes;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly &&
        !setAttributes(entry.handle.get(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
        return Change::Failed;
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(entry.handle.get(), FileDispositionInfo, &disposition,
                                   sizeof disposition)) {
        return Change::Done; // gone when the handle closes
    }
    if (readOnly) {
        setAttributes(entry.handle.get(), attributes);
    }
    return Change::Failed;
}

} // namespace trelin::platform
