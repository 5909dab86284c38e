// The Win32FileSystem operations that read: listing, facts about a path, reading a file.

#include "platform/win32/Win32FileSystem.h"

#include "platform/Paths.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Entries.h"
#include "platform/win32/Win32FileFacts.h"
#include "platform/win32/Win32Paths.h"
#include "platform/win32/Win32SafeRemove.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <winternl.h>

namespace trelin::platform {
namespace {

// A listed entry is hidden when the mask lacks any of its hidden, system or directory bits.
bool passesMask(DWORD attributes, unsigned mask) {
    constexpr std::pair<DWORD, unsigned> filtering[] = {
        {FILE_ATTRIBUTE_HIDDEN, attr::Hidden},
        {FILE_ATTRIBUTE_SYSTEM, attr::System},
        {FILE_ATTRIBUTE_DIRECTORY, attr::Directory},
    };
    // Each bit an entry carries needs its counterpart in the mask: a hidden folder needs both
    // Hidden and Directory, while a file with none of the three passes even a mask of 0.
    return std::all_of(std::begin(filtering), std::end(filtering), [&](const auto& bit) {
        return (attributes & bit.first) == 0 || (mask & bit.second) != 0;
    });
}

PathInfo infoOf(const FileFacts& facts) {
    PathInfo info;
    info.kind = kindOf(facts.attributes, facts.reparseTag);
    info.hidden = (facts.attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    info.readOnly = (facts.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.length = facts.stamp.length;
    // The mode is made up from the read-only attribute alone, for folders as well as files: 0444
    // when set, otherwise 0666.
    info.mode = info.readOnly ? 0444U : 0666U;
    info.stamp = facts.stamp;
    return info;
}

// Owns the handle it reads from. Length and stamp are those taken when the file was opened, so
// they do not follow a file that grows or changes while it is being read.
class Win32InputFile final : public InputFile {
public:
    Win32InputFile(Handle handle, const FileStamp& stamp)
        : m_handle(std::move(handle)), m_stamp(stamp) {}

    std::uint64_t length() const override { return m_stamp.length; }
    std::optional<FileStamp> stamp() const override { return m_stamp; }

    // Reads on from the handle's current position. Zero bytes for a non-empty span means the end
    // of the file; nullopt means the read failed.
    std::optional<std::size_t> read(std::span<std::byte> into) override {
        // ReadFile takes a 32-bit count, so one call asks for at most 2147483647 bytes. A larger
        // span is filled only in part, and the caller must go by the returned count.
        const DWORD wanted = static_cast<DWORD>(
            std::min<std::size_t>(into.size(), std::numeric_limits<DWORD>::max() / 2));
        DWORD got = 0;
        if (!ReadFile(m_handle.get(), into.data(), wanted, &got, nullptr)) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(got);
    }
    bool readsAtOffsets() const override { return true; }
    // The handle is synchronous, so this call waits for its data and also moves the file position.
    // A read() after it goes on from the end of this block, not from where the last read()
    // stopped.
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> into) override {
        const DWORD wanted = static_cast<DWORD>(
            std::min<std::size_t>(into.size(), std::numeric_limits<DWORD>::max() / 2));
        OVERLAPPED at{};
        // The 64-bit offset goes over in two halves: 0x100000010 becomes Offset 0x10 and
        // OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset & 0xffffffffU);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(m_handle.get(), into.data(), wanted, &got, &at)) {
            // With an explicit offset, a read at or past the end fails with this error, where a
            // plain read succeeds with 0 bytes. Answering 0 makes both ways of reading report the
            // end alike.
            return GetLastError() == ERROR_HANDLE_EOF ? std::optional<std::size_t>(0)
                                                      : std::nullopt;
        }
        return static_cast<std::size_t>(got);
    }
    bool keepsTrustedIdentities() const override {
        // Qualified because the member of the same name would otherwise hide the free function.
        return platform::keepsTrustedIdentities(m_handle.get());
    }

private:
    Handle m_handle;
    FileStamp m_stamp;
};

// A folder held by its handle for as long as it is open: it is listed through that handle and its
// entries are opened relative to it, so a folder renamed and replaced by a link meanwhile, or
// any folder above it, cannot send a read elsewhere.
class Win32OpenFolder final : public OpenFolder {
public:
    explicit Win32OpenFolder(Handle folder) : m_folder(std::move(folder)) {}

    // Can be called repeatedly: forEachEntry restarts the listing of the held handle each time.
    std::optional<std::vector<FolderEntry>> list(unsigned mask) override {
        return entriesOfFolder(m_folder.get(), mask);
    }

    std::unique_ptr<InputFile> openRegularFile(const std::string& name) override {
        // Shared for deleting, so a scan never stands in the way of a file being removed.
        const auto open = [&](ULONG options) {
            // FILE_NON_DIRECTORY_FILE makes the open itself fail on a folder. `options` decides
            // whether a reparse point is opened as itself or followed.
            return openEntry(m_folder.get(), name, GENERIC_READ,
                             FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY | options);
        };
        // The entry itself is opened first, so that a link is seen and refused before anything
        // behind it is touched.
        Handle handle = open(FILE_OPEN_REPARSE_POINT);
        FileFacts facts;
        if (!holdsDiskFile(handle, facts, ChangeTime::Read) || facts.isLink()) {
            return nullptr;
        }
        if (facts.isReparsePoint()) {
            // The content of a cloud or deduplicated file, which must still be the file just
            // looked at.
            Handle followed = open(0);
            FileFacts followedFacts;
            // The name is resolved a second time here and could by now stand for another file.
            // Device and file index must match those of the first handle, which stays open until
            // the comparison is done.
            if (!holdsDiskFile(followed, followedFacts, ChangeTime::Read) ||
                !followedFacts.sameFileAs(facts)) {
                return nullptr;
            }
            handle = std::move(followed);
            // The stamp must come from the handle that will be read, so the facts are replaced
            // together with it.
            facts = followedFacts;
        }
        return std::make_unique<Win32InputFile>(std::move(handle), facts.stamp);
    }

    std::optional<PathInfo> pathInfo(const std::string& name) override {
        return entryInfo(m_folder.get(), name);
    }

    std::unique_ptr<OpenFolder> openSubfolder(const std::string& name) override {
        // The reparse point itself, refused when it is a link.
        Handle handle = openEntry(m_folder.get(), name, FolderAccess,
                                  FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
        if (!holdsFolder(handle)) {
            return nullptr;
        }
        return std::make_unique<Win32OpenFolder>(std::move(handle));
    }

    std::optional<FileIdentity> identity() const override {
        const auto facts = factsOf(m_folder.get(), ChangeTime::Skip);
        return facts ? std::optional(facts->stamp.identity()) : std::nullopt;
    }
    bool keepsTrustedIdentities() const override {
        return platform::keepsTrustedIdentities(m_folder.get());
    }

private:
    Handle m_folder;
};

} // namespace

// Opens one entry relative to the held folder, so the path above that folder is not resolved
// again. Failures leave a Win32 error in GetLastError(), as CreateFileW does, and callers such as
// entryInfo and walkFolders depend on it.
Handle openEntry(HANDLE folder, const std::string& name, ACCESS_MASK access, ULONG options,
                 ULONG disposition) {
    auto wide = wideFromUtf8(name);
    // The byte length below is a 16-bit field: 32767 characters make 65534 bytes, which fits,
    // while 32768 would wrap to 0.
    if (!isEntryName(name) || !wide || wide->size() > 32767) {
        SetLastError(ERROR_INVALID_NAME);
        return Handle();
    }
    UNICODE_STRING objectName{};
    // Points into `wide`, which therefore has to live until NtCreateFile returns.
    objectName.Buffer = wide->data();
    objectName.Length = static_cast<USHORT>(wide->size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE opened = INVALID_HANDLE_VALUE;
    // SYNCHRONIZE and FILE_SYNCHRONOUS_IO_NONALERT belong together: they make the handle a
    // synchronous one, which Win32InputFile needs to read without waiting for completion itself.
    const NTSTATUS status =
        NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, ShareAll,
                     disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) {
        // The native call does not set the last error, so its status is translated; without this,
        // isNotThere(GetLastError()) would judge an older error.
        SetLastError(RtlNtStatusToDosError(status));
        return Handle();
    }
    return Handle(opened);
}

// Accepts disk files only, which rules out pipes, consoles and folders. A link to a file still
// passes when it was opened as itself, so callers test isLink() on their own. `facts` is written
// only on success.
bool holdsDiskFile(const Handle& handle, FileFacts& facts, ChangeTime changeTime) {
    if (!handle.valid() || GetFileType(handle.get()) != FILE_TYPE_DISK) {
        return false;
    }
    const auto read = factsOf(handle.get(), changeTime);
    if (!read || read->isDirectory()) {
        return false;
    }
    facts = *read;
    return true;
}

bool holdsFolder(const Handle& handle) {
    const auto facts = handle.valid() ? factsOf(handle.get(), ChangeTime::Skip) : std::nullopt;
    // kindOf answers Other for a junction or directory link despite its directory bit, and for a
    // reparse point whose tag could not be read, so a handle opened on such an entry is refused
    // here.
    return facts && kindOf(facts->attributes, facts->reparseTag) == EntryKind::Directory;
}

std::optional<std::vector<FolderEntry>> entriesOfFolder(HANDLE folder, unsigned mask) {
    std::vector<FolderEntry> entries;
    const bool read = forEachEntry(folder, [&](const ListedEntry& entry) {
        // "." and ".." are dropped whatever the mask says; they would lead a walk back to the same
        // folder or its parent.
        if (entry.name == L"." || entry.name == L".." ||
            !passesMask(entry.facts.attributes, mask)) {
            return;
        }
        entries.push_back(
            {utf8FromWide(entry.name), kindOf(entry.facts.attributes, entry.facts.reparseTag)});
    });
    // A listing that broke off is discarded whole, so callers do not take a partial one for
    // complete.
    if (!read) {
        return std::nullopt;
    }
    // The order is that of the UTF-8 bytes, not of a language: "B" comes before "a". It makes the
    // result independent of the order in which the file system lists.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

std::optional<PathInfo> entryInfo(HANDLE folder, const std::string& name) {
    // Asks only for attributes and opens a link as itself, so the answer describes the link and
    // not its target.
    const Handle handle = openEntry(folder, name, FILE_READ_ATTRIBUTES, FILE_OPEN_REPARSE_POINT);
    if (handle.valid()) {
        if (const auto facts = factsOf(handle.get())) {
            return infoOf(*facts);
        }
    } else if (isNotThere(GetLastError()) || !isEntryName(name)) {
        // An entry that is absent, or a name that cannot be an entry's, ends here; searching the
        // listing could add nothing.
        return std::nullopt;
    }
    // Reached when the entry seems to exist but would not open, or opened without giving its
    // facts. The stamp then holds only length and last write time.
    if (const auto facts = factsFromListing(folder, name)) {
        return infoOf(*facts);
    }
    return std::nullopt;
}

std::unique_ptr<OpenFolder> Win32FileSystem::openFolder(const std::string& folder) {
    std::string bare(withoutTrailingSeparators(folder));
    // "C:" without its separator does not name the root folder of the drive, so it is put back to
    // give "C:\".
    if (bare.size() == 2 && bare[1] == ':') {
        bare.push_back('\\'); // a drive root keeps its own
    }
    // Not a link: a junction or symbolic link is opened as itself and refused.
    Handle handle = openExisting(bare, FolderAccess, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!holdsFolder(handle)) {
        return nullptr;
    }
    return std::make_unique<Win32OpenFolder>(std::move(handle));
}

std::optional<std::vector<FolderEntry>> Win32FileSystem::listFolder(const std::string& folder,
                                                                    unsigned mask) {
    const auto opened = openFolder(folder);
    return opened ? opened->list(mask) : std::nullopt;
}

std::optional<PathInfo> Win32FileSystem::pathInfo(const std::string& path) {
    // Works as entryInfo does, but from a whole path: the link itself is described, and an error
    // other than absence leads to the listing of the parent folder.
    const Handle handle = openExisting(path, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle.valid()) {
        if (const auto facts = factsOf(handle.get())) {
            return infoOf(*facts);
        }
    } else if (isNotThere(GetLastError())) {
        return std::nullopt;
    }
    if (const auto facts = factsFromListing(path)) {
        return infoOf(*facts);
    }
    return std::nullopt;
}

std::unique_ptr<InputFile> Win32FileSystem::openRegularFile(const std::string& path,
                                                            LinkPolicy links) {
    const auto wide = win32Path(path);
    if (!wide || wide->empty()) {
        return nullptr;
    }
    // No FILE_FLAG_BACKUP_SEMANTICS: a folder does not open. Shared for deleting, so a scan
    // never stands in the way of a file being removed.
    const auto open = [&](DWORD flags) {
        return Handle(CreateFileW(wide->c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN | flags, nullptr));
    };
    // The first open does not follow a link, so the policy can be applied to what the path itself
    // names.
    Handle handle = open(FILE_FLAG_OPEN_REPARSE_POINT);
    FileFacts facts;
    if (!holdsDiskFile(handle, facts)) {
        return nullptr;
    }
    if (facts.isReparsePoint()) {
        if (facts.isLink() && links == LinkPolicy::Refuse) {
            return nullptr;
        }
        // The data behind the reparse point: the link's target, or the content of a cloud or
        // deduplicated file, which must still be the file just looked at.
        Handle followed = open(0);
        FileFacts followedFacts;
        // A link's target is naturally another file, so identity is compared only for reparse
        // points that are not links. There a mismatch means the path was given to another file
        // between the two opens.
        if (!holdsDiskFile(followed, followedFacts) ||
            (!facts.isLink() && !followedFacts.sameFileAs(facts))) {
            return nullptr;
        }
        handle = std::move(followed);
        facts = followedFacts;
    }
    return std::make_unique<Win32InputFile>(std::move(handle), facts.stamp);
}

std::optional<FileStamp> Win32FileSystem::stampFollowingLinks(const std::string& path) {
    // Without FILE_FLAG_OPEN_REPARSE_POINT the system follows links, so the stamp is the target's.
    // A folder is accepted too, and a link whose target is missing gives nullopt.
    const Handle handle = openExisting(path, FILE_READ_ATTRIBUTES, 0);
    const auto facts = handle.valid() ? factsOf(handle.get()) : std::nullopt;
    if (!facts) {
        return std::nullopt;
    }
    return facts->stamp;
}

std::optional<std::string> Win32FileSystem::canonicalFolder(const std::string& path) {
    const Handle handle = openExisting(path, FILE_READ_ATTRIBUTES, 0);
    const auto facts = handle.valid() ? factsOf(handle.get()) : std::nullopt;
    if (!facts || !facts->isDirectory()) {
        return std::nullopt;
    }
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        // On success the result is the length without the terminator; when the buffer is too small
        // it is the size needed, terminator included. Hence only a value below the buffer size
        // means a complete path.
        const DWORD length =
            GetFinalPathNameByHandleW(handle.get(), final.data(), static_cast<DWORD>(final.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < final.size()) {
            final.resize(length);
            return ordinaryPath(final);
        }
        // With a buffer of 260 and a path of 300 characters the call returns 301; the buffer grows
        // to 302 and the next call returns 300. The loop also covers a path that grows longer
        // between calls.
        final.resize(length + 1);
    }
}

std::string Win32FileSystem::programFolder() {
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
        if (length == 0) {
            return ".";
        }
        // A path that does not fit is cut short and the call returns the buffer size itself, so
        // equality means truncated. The size needed is not told, which is why the buffer doubles:
        // 260, 520 and so on.
        if (length < module.size()) {
            module.resize(length);
            break;
        }
        module.resize(module.size() * 2);
    }
    const std::string executable = ordinaryPath(module);
    const auto separator = executable.find_last_of("\\/");
    // The executable's name is cut off along with its separator: "C:\tools\app.exe" gives
    // "C:\tools". The current folder, ".", stands in when no folder can be told.
    return separator == std::string::npos ? std::string(".") : executable.substr(0, separator);
}

} // namespace trelin::platform
