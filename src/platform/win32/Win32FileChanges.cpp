// The Win32FileSystem operations that change the file system: delete, making folders, and a
// folder of the program's own with the moves into it and out of it. Each works on a handle to
// the entry it checked, so a file renamed into the place of the one examined is never the one
// changed.

#include "platform/CopyMove.h"
#include "platform/Paths.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Entries.h"
#include "platform/win32/Win32FileFacts.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Paths.h"

#include <algorithm>
#include <cstring>
#include <limits>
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

// Removes the checked entry (when its handle closes). A read-only file cannot be deleted on
// Windows: the attribute goes first, on this very file, and comes back when the removal fails.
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

// A file this program made and no longer wants: it goes when its handle closes.
void discardHeld(Handle& file) {
    if (file.valid()) {
        setAttributes(file.get(), FILE_ATTRIBUTE_NORMAL);
        markForDeletion(file.get());
        file.close();
    }
}

// Renames the file held by `file` to the entry `name` of the folder held by `folder`, relative
// to that handle; replacing what is there only when `replace`. The last error tells why not.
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

// Gives the open file the facts of a restored file that Windows keeps: read-only when the
// permission bits let not even the owner write, and the modification time. The owner stays.
bool applyFacts(HANDLE file, const RestoredFacts& facts) {
    FILE_BASIC_INFO basic{}; // times left at 0 stay as they are
    basic.FileAttributes =
        (facts.mode & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    if (facts.modifiedNs != 0) {
        basic.LastWriteTime.QuadPart = fileTimeOf(facts.modifiedNs);
    }
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Gives the open file back the attributes and modification time of `facts`, its own before
// applyFacts: a move out that cannot be done leaves it as the quarantine had it.
void undoFacts(HANDLE file, const FileFacts& facts) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = facts.attributes == 0 ? FILE_ATTRIBUTE_NORMAL : facts.attributes;
    basic.LastWriteTime.QuadPart = fileTimeOf(facts.stamp.modifiedNs);
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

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

// The name of a temporary file of this process in a folder of ours.
std::string temporaryName() {
    static unsigned made = 0;
    return ".trelin-move-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++) +
           ".tmp";
}

bool isNotThere(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The length of the root of a full path in its ordinary form: "C:\" or "\\server\share\".
std::size_t rootLength(const std::string& full) {
    if (full.size() >= 3 && full[1] == ':' && full[2] == '\\') {
        return 3;
    }
    if (!full.starts_with("\\\\")) {
        return 0;
    }
    const auto server = full.find('\\', 2);
    const auto share = server == std::string::npos ? server : full.find('\\', server + 1);
    return share == std::string::npos ? full.size() : share + 1;
}

// Walks from the root of `path` down to the folder it names, each folder opened relative to the
// one above and none through a link (junction or symbolic link). With `made`, a missing folder is
// made (its path added to `made`, its handle, which may delete it, to `madeHandles`); without,
// a missing folder ends the walk. Invalid when the walk cannot reach the folder.
Handle walkFolders(const std::string& path, std::vector<std::string>* made,
                   std::vector<Handle>* madeHandles) {
    const auto wide = win32Path(path);
    if (!wide || wide->empty()) {
        return Handle();
    }
    const std::string full = ordinaryPath(*wide);
    const std::size_t root = rootLength(full);
    if (root == 0) {
        return Handle();
    }
    Handle folder = openExisting(full.substr(0, root), FolderAccess, FILE_FLAG_OPEN_REPARSE_POINT);
    for (std::size_t start = root; holdsFolder(folder) && start < full.size();) {
        const auto end = std::min(full.find('\\', start), full.size());
        const std::string name = full.substr(start, end - start);
        start = end + 1;
        if (name.empty()) {
            continue;
        }
        constexpr ULONG Options = FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;
        Handle next = openEntry(folder.get(), name, FolderAccess, Options);
        if (!next.valid() && made != nullptr && isNotThere(GetLastError())) {
            next = openEntry(folder.get(), name, FolderAccess | DELETE, Options, FILE_CREATE);
            HANDLE copy = nullptr;
            if (next.valid() &&
                DuplicateHandle(GetCurrentProcess(), next.get(), GetCurrentProcess(), &copy, 0,
                                FALSE, DUPLICATE_SAME_ACCESS)) {
                made->push_back(full.substr(0, end));
                madeHandles->emplace_back(copy);
            }
        }
        folder = std::move(next);
    }
    return holdsFolder(folder) ? std::move(folder) : Handle();
}

// Gives a file new content through a temporary file of its folder, flushed, then moved over it
// by the system, which flushes the move too (MOVEFILE_WRITE_THROUGH).
class Win32ReplaceSteps final : public ReplaceSteps {
public:
    Win32ReplaceSteps(const std::string& folder, const std::string& name, std::string_view content)
        : m_folder(withTrailingSeparator(folder)), m_name(name), m_content(content) {}
    Win32ReplaceSteps(const Win32ReplaceSteps&) = delete;
    Win32ReplaceSteps& operator=(const Win32ReplaceSteps&) = delete;
    ~Win32ReplaceSteps() override { discardTemporary(); }

    bool createTemporary() override {
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_temporary = win32Path(m_folder + temporaryName()).value_or(std::wstring());
            if (m_temporary.empty()) {
                return false;
            }
            m_file = Handle(CreateFileW(m_temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
            if (m_file.valid()) {
                return true;
            }
            const DWORD error = GetLastError();
            m_temporary.clear();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                return false;
            }
        }
        return false;
    }
    bool fillTemporary() override {
        std::string_view rest = m_content;
        while (!rest.empty()) {
            const auto piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1U << 30));
            DWORD written = 0;
            if (!WriteFile(m_file.get(), rest.data(), piece, &written, nullptr) || written == 0) {
                return false;
            }
            rest.remove_prefix(written);
        }
        return true;
    }
    bool flushTemporary() override { return FlushFileBuffers(m_file.get()) != 0; }
    bool replaceWithTemporary() override {
        m_file.close();
        const auto destination = win32Path(m_folder + m_name);
        if (!destination || destination->empty() ||
            !MoveFileExW(m_temporary.c_str(), destination->c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return false;
        }
        m_temporary.clear();
        return true;
    }
    // The move was written through.
    bool flushFolder() override { return true; }
    void discardTemporary() override {
        m_file.close();
        if (!m_temporary.empty()) {
            DeleteFileW(m_temporary.c_str());
            m_temporary.clear();
        }
    }

private:
    std::string m_folder;
    std::string m_name;
    std::string_view m_content;
    std::wstring m_temporary; // "" when there is none
    Handle m_file;
};

// The steps of a move out of the own folder by copy, to another volume: the copy is made under a
// temporary name relative to the destination's folder, gets its facts, is flushed and renamed,
// never replacing; the entry goes after that.
class Win32CopyOutSteps final : public CopyMoveSteps {
public:
    Win32CopyOutSteps(HANDLE sourceFolder, std::string sourceName, HANDLE destinationFolder,
                      std::string destinationName, const RestoredFacts& facts)
        : m_sourceFolder(sourceFolder), m_sourceName(std::move(sourceName)),
          m_destinationFolder(destinationFolder), m_destinationName(std::move(destinationName)),
          m_facts(facts) {}
    Win32CopyOutSteps(const Win32CopyOutSteps&) = delete;
    Win32CopyOutSteps& operator=(const Win32CopyOutSteps&) = delete;
    ~Win32CopyOutSteps() override = default;

    Change openSource(FileStamp& opened) override {
        m_source =
            openEntry(m_sourceFolder, m_sourceName, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES,
                      FILE_SEQUENTIAL_ONLY | FILE_OPEN_REPARSE_POINT);
        if (!m_source.valid()) {
            return changeOfOpenFailure(GetLastError());
        }
        const auto facts = factsOf(m_source.get());
        if (!facts) {
            return Change::Failed;
        }
        opened = facts->stamp;
        return facts->isDirectory() || facts->isReparsePoint() ? Change::Changed : Change::Done;
    }
    bool createTemporary() override {
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_temporary = openEntry(m_destinationFolder, temporaryName(),
                                    GENERIC_WRITE | DELETE | FILE_WRITE_ATTRIBUTES,
                                    FILE_NON_DIRECTORY_FILE, FILE_CREATE);
            if (m_temporary.valid()) {
                return true;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                return false;
            }
        }
        return false;
    }
    bool copyToTemporary() override {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(m_source.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                          nullptr)) {
                return false;
            }
            if (got == 0) {
                return true;
            }
            DWORD written = 0;
            if (!WriteFile(m_temporary.get(), buffer.data(), got, &written, nullptr) ||
                written != got) {
                return false;
            }
        }
    }
    bool flushTemporary() override {
        return applyFacts(m_temporary.get(), m_facts) && FlushFileBuffers(m_temporary.get()) != 0;
    }
    Change publishTemporary() override {
        if (renameInto(m_temporary.get(), m_destinationFolder, m_destinationName, false)) {
            return Change::Done;
        }
        const DWORD error = GetLastError();
        return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Change::Exists
                                                                           : Change::Failed;
    }
    // The rename is the file system's own journal's to keep.
    bool flushDestinationFolder() override { return true; }
    Change removeSource(const FileStamp& expected) override {
        const auto facts = factsOf(m_source.get());
        if (!facts || !sameVersion(expected, facts->stamp)) {
            return Change::Changed;
        }
        CheckedEntry entry{std::move(m_source), *facts, Change::Done};
        return removeChecked(entry);
    }
    void discardTemporary() override { discardHeld(m_temporary); }
    void unpublish() override { discardHeld(m_temporary); }

private:
    HANDLE m_sourceFolder;
    std::string m_sourceName;
    HANDLE m_destinationFolder;
    std::string m_destinationName;
    const RestoredFacts& m_facts;
    Handle m_source;
    Handle m_temporary;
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
        Handle file = openEntry(m_folder.get(), name, GENERIC_READ | GENERIC_WRITE,
                                FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, FILE_OPEN_IF);
        FileFacts facts;
        if (!holdsDiskFile(file, facts) || facts.isReparsePoint()) {
            return nullptr;
        }
        OVERLAPPED at{};
        if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
            return nullptr;
        }
        return std::make_unique<Win32FolderLock>(std::move(file));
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
        Win32ReplaceSteps steps(m_path, name, content);
        return replaceThroughTemporary(steps);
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
        Win32CopyOutSteps steps(m_folder.get(), name, into.get(), target, facts);
        return moveByCopy(steps, undone->stamp);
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

std::optional<FileIdentity> Win32FileSystem::ownFolderIdentity(const std::string& path) {
    const Handle folder = openExisting(path, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
    const auto facts = folder.valid() ? factsOf(folder.get(), ChangeTime::Skip) : std::nullopt;
    if (!facts || facts->isLink() || !facts->isDirectory()) {
        return std::nullopt;
    }
    return facts->stamp.identity();
}

Change Win32FileSystem::deleteFile(const std::string& path, const FileStamp& expected) {
    CheckedEntry entry = openChecked(path, expected, DELETE | FILE_WRITE_ATTRIBUTES);
    return entry.problem == Change::Done ? removeChecked(entry) : entry.problem;
}

std::optional<std::vector<std::string>> Win32FileSystem::makeFolders(const std::string& path,
                                                                     unsigned) {
    std::vector<std::string> made;
    std::vector<Handle> madeHandles;
    if (walkFolders(path, &made, &madeHandles).valid()) {
        return made;
    }
    // The folders made on the way go again, the deepest first (each only while it is empty).
    for (auto folder = madeHandles.rbegin(); folder != madeHandles.rend(); ++folder) {
        markForDeletion(folder->get());
        folder->close();
    }
    return std::nullopt;
}

} // namespace trelin::platform
