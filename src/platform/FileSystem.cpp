/*
 * Supplies path-based defaults for FileSystem and two loops that read an open file to its end.
 * openFolder wraps a path in an object that calls back into the same FileSystem, and
 * openFolderWithoutLinks descends through such folders one component at a time. readToEnd fills
 * one buffer sized from the file's length; readInPieces needs no length.
 */
#include "platform/FileSystem.h"

#include "platform/Paths.h"

#include <limits>
#include <stdexcept>

namespace trelin::platform {
namespace {

// Holds a path and a reference to its FileSystem, which must outlive it. A name that isEntryName
// refuses gives nothing and is never joined to the path.
class PathOpenFolder final : public OpenFolder {
public:
    PathOpenFolder(FileSystem& files, const std::string& folder)
        : m_files(files), m_folder(withTrailingSeparator(folder)) {}

    std::optional<std::vector<FolderEntry>> list(unsigned mask) override {
        return m_files.listFolder(m_folder, mask);
    }
    std::unique_ptr<InputFile> openRegularFile(const std::string& name) override {
        return isEntryName(name) ? m_files.openRegularFile(m_folder + name, LinkPolicy::Refuse)
                                 : nullptr;
    }
    std::optional<PathInfo> pathInfo(const std::string& name) override {
        return isEntryName(name) ? m_files.pathInfo(m_folder + name) : std::nullopt;
    }
    // Only as safe as the path operations: a folder above swapped for a link is followed.
    std::unique_ptr<OpenFolder> openSubfolder(const std::string& name) override {
        return isEntryName(name) ? m_files.openFolder(m_folder + name) : nullptr;
    }

private:
    FileSystem& m_files;
    std::string m_folder;
};

} // namespace

std::unique_ptr<OpenFolder> FileSystem::openFolder(const std::string& folder) {
    return std::make_unique<PathOpenFolder>(*this, folder);
}

std::unique_ptr<OpenFolder> FileSystem::openFolderWithoutLinks(const std::string& folder) {
    const std::string_view path = folder;
    const std::size_t root = rootLength(path);
    if (root == 0) {
        return nullptr; // a relative path is resolved against a folder that may be a link
    }
    auto opened = openFolder(std::string(path.substr(0, root)));
    std::string_view rest = path.substr(root);
    // With the root "/", "/a//b/" yields "a", an empty name that is skipped, then "b". The loop
    // ends early once a folder cannot be opened.
    while (opened && !rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isSeparator(rest[end])) {
            ++end;
        }
        const std::string name(rest.substr(0, end));
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (!name.empty() && name != ".") {
            opened = opened->openSubfolder(name); // nothing for "..", a link or no folder
        }
    }
    return opened;
}

std::unique_ptr<FileWatch> FileSystem::watchFile(const std::string&) {
    return std::make_unique<UnwatchedFile>();
}

bool readToEnd(InputFile& file, ByteBuffer& content) {
    // The content is the length the file had when it was opened; a file cut short meanwhile
    // gives what it still holds.
    if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
        // Without this check the cast below would cut the length: with a 32-bit size_t,
        // 0x100000010 would become 16.
        if (file.length() > std::numeric_limits<std::size_t>::max()) {
            throw std::length_error("a file longer than the address space");
        }
    }
    const auto room = content.makeRoom(static_cast<std::size_t>(file.length()));
    std::size_t filled = 0;
    // A read may give less than asked, so each turn offers the remaining room: reads of 6 and 4
    // bytes fill 10.
    while (filled < room.size()) {
        const auto got = file.read(room.subspan(filled));
        if (!got) {
            return false;
        }
        if (*got == 0) {
            break;
        }
        filled += *got;
    }
    // Set only here, so a read error leaves the size at the 0 makeRoom gave it.
    content.setSize(filled);
    return true;
}

bool readInPieces(InputFile& file, const std::function<void(std::span<const std::byte>)>& take) {
    // One buffer serves every piece, so `take` must use or copy the bytes before it returns.
    // Pieces handed on before a read error are not taken back.
    std::vector<std::byte> piece(ReadPieceSize);
    for (;;) {
        const auto got = file.read(piece);
        if (!got) {
            return false;
        }
        if (*got == 0) {
            return true;
        }
        take(std::span<const std::byte>(piece).first(*got));
    }
}

} // namespace trelin::platform
