// The folder of the program's own (the quarantine): opened, made when missing, and refused when
// it is a link or no folder; held without delete sharing so it cannot be swapped meanwhile; its
// lock, and the moves into it and out of it, each through a handle to the entry it checked, so
// a file renamed into the place of the one examined is never the one moved.

#include "platform/Paths.h"
#include "platform/win32/Win32CopyMove.h"
#include "platform/win32/Win32Entries.h"
#include "platform/win32/Win32FileFacts.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32FolderWalk.h"
#include "platform/win32/Win32MoveOut.h"
#include "platform/win32/Win32Paths.h"
#include "platform/win32/Win32SafeRemove.h"
#include "platform/win32/Win32TemporaryFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace trelin::platform {
namespace {

// The lock of an own folder: released when its handle closes.
class Win32FolderLock final : public FolderLock {
public:
    explicit Win32FolderLock(Handle file) : m_file(std::move(file)) {}
    ~Win32FolderLock() override {
        OVERLAPPED at{};
        UnlockFileEx(m_file.get(), 0, 1, 0, &at);
    }
    Win32FolderLock(const Win32FolderLock&) = delete;
    Win32FolderLock& operator=(const Win32FolderLock&) = delete;

private:
    Handle m_file;
};

// A file made new in an own folder, written at its end.
class Win32AppendFile final : public AppendFile {
public:
    explicit Win32AppendFile(Handle file) : m_file(std::move(file)) {}

    bool append(std::string_view bytes) override {
        while (!bytes.empty()) {
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
            DWORD put = 0;
            if (!WriteFile(m_file.get(), bytes.data(), piece, &put, nullptr) || put == 0) {
                return false;
            }
            bytes.remove_prefix(put);
        }
        return true;
    }

    bool sync() override { return FlushFileBuffers(m_file.get()) != 0; }

private:
    Handle m_file;
};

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

    std::optional<std::vector<FolderEntry>> list() override {
        return entriesOfFolder(m_folder.get(), attr::AllEntries);
    }

    std::optional<PathInfo> info(const std::string& name) override {
        return entryInfo(m_folder.get(), name);
    }

    bool knownAbsent(const std::string& name) override {
        const Handle entry =
            openEntry(m_folder.get(), name, FILE_READ_ATTRIBUTES, FILE_OPEN_REPARSE_POINT);
        return !entry.valid() && isNotThere(GetLastError());
    }

    std::unique_ptr<FolderLock> lock(const std::string& name) override {
        Handle file = openLockFile(name);
        OVERLAPPED at{};
        if (!file.valid() || !LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
            return nullptr;
        }
        return std::make_unique<Win32FolderLock>(std::move(file));
    }

    std::unique_ptr<FolderLock> lockWithin(const std::string& name,
                                           std::chrono::milliseconds patience) override {
        Handle file = openLockFile(name);
        if (!file.valid()) {
            return nullptr;
        }
        // Asked again every few milliseconds: a waiting LockFileEx ends only with the lock.
        const auto giveUp = std::chrono::steady_clock::now() + patience;
        for (;;) {
            OVERLAPPED at{};
            if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &at)) {
                return std::make_unique<Win32FolderLock>(std::move(file));
            }
            if (GetLastError() != ERROR_LOCK_VIOLATION ||
                std::chrono::steady_clock::now() >= giveUp) {
                return nullptr;
            }
            Sleep(5);
        }
    }

    bool setAside(const std::string& name, const std::string& aside) override {
        if (!isEntryName(name) || !isEntryName(aside) || name == aside) {
            return false;
        }
        Handle entry = openEntry(m_folder.get(), name, DELETE | FILE_READ_ATTRIBUTES,
                                 FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
        FileFacts facts;
        if (!holdsDiskFile(entry, facts) || facts.isReparsePoint()) {
            return false;
        }
        return renameInto(entry.get(), m_folder.get(), aside, true);
    }

    std::optional<std::string> readSmallFile(const std::string& name, std::size_t limit) override {
        const Handle file =
            openEntry(m_folder.get(), name, GENERIC_READ,
                      FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY | FILE_OPEN_REPARSE_POINT);
        FileFacts facts;
        if (!holdsDiskFile(file, facts) || facts.isReparsePoint() || facts.stamp.length > limit) {
            return std::nullopt;
        }
        // Read to its end, which a file grown since the look may put beyond the limit.
        std::string content;
        std::vector<char> buffer(1 << 16);
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                          nullptr)) {
                return std::nullopt;
            }
            if (got == 0) {
                return content;
            }
            if (got > limit - content.size()) {
                return std::nullopt;
            }
            content.append(buffer.data(), got);
        }
    }

    bool replaceFile(const std::string& name, std::string_view content) override {
        if (!isEntryName(name)) {
            return false;
        }
        return replaceThroughTemporaryFile(m_path, name, content);
    }

    std::unique_ptr<AppendFile> createFile(const std::string& name, unsigned) override {
        // FILE_CREATE never opens what is there, a reparse point included; the folder's own
        // permissions keep the file the user's.
        Handle file = openEntry(m_folder.get(), name, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, FILE_CREATE);
        if (!file.valid()) {
            return nullptr;
        }
        return std::make_unique<Win32AppendFile>(std::move(file));
    }

    Change remove(const std::string& name, const FileStamp& expected) override {
        CheckedEntry entry = checkedEntry(
            openEntry(m_folder.get(), name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                      FILE_OPEN_REPARSE_POINT),
            expected);
        return entry.problem == Change::Done ? removeChecked(entry) : entry.problem;
    }

    Change moveOut(const std::string& name, const FileStamp& expected,
                   const std::string& destination, const RestoredFacts& facts) override {
        const auto separator = destination.find_last_of("\\/");
        if (!isEntryName(name) || separator == std::string::npos ||
            !isEntryName(std::string_view(destination).substr(separator + 1))) {
            return Change::Failed;
        }
        const std::string target = destination.substr(separator + 1);
        CheckedEntry entry = checkedEntry(
            openEntry(m_folder.get(), name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                      FILE_OPEN_REPARSE_POINT),
            expected);
        if (entry.problem != Change::Done) {
            return entry.problem;
        }
        const Handle into = walkFolders(destination.substr(0, separator + 1), nullptr, nullptr);
        if (!into.valid()) {
            return Change::Failed;
        }
        // The facts first, while the file is still in this folder: it never stands at its
        // destination without them, whenever the program is stopped.
        if (!applyFacts(entry.handle.get(), facts)) {
            undoFacts(entry.handle.get(), entry.facts);
            return Change::Failed;
        }
        // Renamed through the handle of the entry just checked, into the folder just walked to.
        if (renameInto(entry.handle.get(), into.get(), target, false)) {
            return Change::Done;
        }
        const DWORD error = GetLastError();
        undoFacts(entry.handle.get(), entry.facts);
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            return Change::Exists;
        }
        if (error != ERROR_NOT_SAME_DEVICE) {
            return Change::Failed;
        }
        // Giving the facts and taking them back changed the file's change time, nothing else.
        const auto undone = factsOf(entry.handle.get());
        if (!undone) {
            return Change::Failed;
        }
        entry.handle.close();
        return moveOutByCopy(m_folder.get(), name, into.get(), target, facts, undone->stamp);
    }

private:
    // The regular file `name` of this folder that a lock is taken on, made empty when missing,
    // never through a link; invalid when it cannot be had.
    Handle openLockFile(const std::string& name) {
        Handle file = openEntry(m_folder.get(), name, GENERIC_READ | GENERIC_WRITE,
                                FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, FILE_OPEN_IF);
        FileFacts facts;
        if (!holdsDiskFile(file, facts) || facts.isReparsePoint()) {
            return Handle();
        }
        return file;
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

std::unique_ptr<AppendFile> Win32FileSystem::openAppendFile(const std::string& path, unsigned) {
    const auto wide = win32Path(path);
    if (!wide || wide->empty()) {
        return nullptr;
    }
    Handle file(CreateFileW(wide->c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FileFacts facts;
    if (!holdsDiskFile(file, facts) || facts.isReparsePoint()) {
        return nullptr;
    }
    return std::make_unique<Win32AppendFile>(std::move(file));
}

std::optional<FileIdentity> Win32FileSystem::ownFolderIdentity(const std::string& path) {
    const Handle folder = openExisting(path, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
    const auto facts = folder.valid() ? factsOf(folder.get(), ChangeTime::Skip) : std::nullopt;
    if (!facts || facts->isLink() || !facts->isDirectory()) {
        return std::nullopt;
    }
    return facts->stamp.identity();
}

bool Win32FileSystem::saveFile(const std::string& path, std::string_view content) {
    const std::string name(lastComponent(path));
    if (!isEntryName(name) || path.size() == name.size()) {
        return false;
    }
    // MoveFileExW replaces a link at the name itself, never its target.
    return replaceThroughTemporaryFile(path.substr(0, path.size() - name.size()), name, content);
}

} // namespace trelin::platform
