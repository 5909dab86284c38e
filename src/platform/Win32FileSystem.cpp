// The Win32FileSystem operations that read: listing, facts about a path, reading a file.

#include "platform/Win32FileSystem.h"

#include "platform/Paths.h"
#include "platform/WideText.h"
#include "platform/Win32FileFacts.h"
#include "platform/Win32Paths.h"

#include <algorithm>
#include <limits>

namespace trelin::platform {
namespace {

bool isNotThere(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A listed entry is hidden when the mask lacks any of its hidden, system or directory bits.
bool passesMask(DWORD attributes, unsigned mask) {
    constexpr std::pair<DWORD, unsigned> filtering[] = {
        {FILE_ATTRIBUTE_HIDDEN, attr::Hidden},
        {FILE_ATTRIBUTE_SYSTEM, attr::System},
        {FILE_ATTRIBUTE_DIRECTORY, attr::Directory},
    };
    return std::all_of(std::begin(filtering), std::end(filtering), [&](const auto& bit) {
        return (attributes & bit.first) == 0 || (mask & bit.second) != 0;
    });
}

// The folder without its trailing separators; a drive root keeps its own ("C:\").
std::string withoutTrailingSeparators(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    if (folder.size() == 2 && folder[1] == ':') {
        folder.push_back('\\');
    }
    return folder;
}

PathInfo infoOf(const FileFacts& facts) {
    PathInfo info;
    info.kind = kindOf(facts.attributes, facts.reparseTag);
    info.hidden = (facts.attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    info.readOnly = (facts.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.length = facts.stamp.length;
    info.stamp = facts.stamp;
    return info;
}

class Win32InputFile final : public InputFile {
public:
    Win32InputFile(Handle handle, std::uint64_t length)
        : m_handle(std::move(handle)), m_length(length) {}

    std::uint64_t length() const override { return m_length; }

    std::optional<std::size_t> read(std::span<std::byte> into) override {
        const DWORD wanted = static_cast<DWORD>(
            std::min<std::size_t>(into.size(), std::numeric_limits<DWORD>::max() / 2));
        DWORD got = 0;
        if (!ReadFile(m_handle.get(), into.data(), wanted, &got, nullptr)) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(got);
    }

private:
    Handle m_handle;
    std::uint64_t m_length;
};

// A handle that reads a disk file, never a folder, device or pipe; its facts in `facts`.
bool holdsDiskFile(const Handle& handle, FileFacts& facts) {
    if (!handle.valid() || GetFileType(handle.get()) != FILE_TYPE_DISK) {
        return false;
    }
    const auto read = factsOf(handle.get(), ChangeTime::Skip);
    if (!read || read->isDirectory()) {
        return false;
    }
    facts = *read;
    return true;
}

} // namespace

std::optional<std::vector<FolderEntry>> Win32FileSystem::listFolder(const std::string& folder,
                                                                    unsigned mask) {
    const std::string bare = withoutTrailingSeparators(folder);
    // The folder is held open without FILE_SHARE_DELETE while it is listed, so it cannot be
    // renamed and swapped for a link meanwhile; a folder that is a link is not listed.
    Handle pinned = openExisting(bare, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!pinned.valid() && GetLastError() == ERROR_SHARING_VIOLATION) {
        pinned = openExisting(bare, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
    }
    const auto facts = pinned.valid() ? factsOf(pinned.get()) : std::nullopt;
    if (!facts || kindOf(facts->attributes, facts->reparseTag) != EntryKind::Directory) {
        return std::nullopt;
    }
    const auto pattern = win32Path(withTrailingSeparator(bare) + "*");
    if (!pattern) {
        return std::nullopt;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
    std::vector<FolderEntry> entries;
    if (search == INVALID_HANDLE_VALUE) {
        // Only a drive root can be empty: every other folder lists "." and "..".
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            return entries;
        }
        return std::nullopt;
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L".." || !passesMask(found.dwFileAttributes, mask)) {
            continue;
        }
        const DWORD tag =
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? found.dwReserved0 : 0;
        entries.push_back({utf8FromWide(name), kindOf(found.dwFileAttributes, tag)});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

std::optional<PathInfo> Win32FileSystem::pathInfo(const std::string& path) {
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
        if (!holdsDiskFile(followed, followedFacts) ||
            (!facts.isLink() && !followedFacts.sameFileAs(facts))) {
            return nullptr;
        }
        handle = std::move(followed);
        facts = followedFacts;
    }
    return std::make_unique<Win32InputFile>(std::move(handle), facts.stamp.length);
}

std::optional<FileStamp> Win32FileSystem::stampFollowingLinks(const std::string& path) {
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
        if (length < module.size()) {
            module.resize(length);
            break;
        }
        module.resize(module.size() * 2);
    }
    const std::string executable = ordinaryPath(module);
    const auto separator = executable.find_last_of("\\/");
    return separator == std::string::npos ? std::string(".") : executable.substr(0, separator);
}

} // namespace trelin::platform
