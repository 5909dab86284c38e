// The folders a move out of the own folder and FileSystem::makeFolders go through: each opened
// relative to the one above it, none through a junction or symbolic link, so a folder swapped
// for a link on the way cannot lead the file elsewhere.

#include "platform/win32/Win32FolderWalk.h"

#include "platform/win32/Win32Entries.h"
#include "platform/win32/Win32FileFacts.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Paths.h"
#include "platform/win32/Win32SafeRemove.h"

#include <algorithm>
#include <utility>

namespace trelin::platform {
namespace {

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

} // namespace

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
