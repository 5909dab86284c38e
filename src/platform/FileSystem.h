#pragma once

#include "platform/ByteBuffer.h"
#include "platform/FileStamp.h"
#include "platform/FileWatch.h"
#include "platform/FolderListing.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::platform {

// Attribute bits of a listing request. An entry that is hidden (its name begins with "."),
// system (EntryKind::Other) or a directory is listed only when the mask carries each of those
// bits that the entry has; read-only and archive never filter anything out.
namespace attr {
inline constexpr unsigned ReadOnly = 1;
inline constexpr unsigned Hidden = 2;
inline constexpr unsigned System = 4;
inline constexpr unsigned Directory = 16;
inline constexpr unsigned Archive = 32;
// Every non-directory entry, hidden and system ones included.
inline constexpr unsigned AllFiles = ReadOnly | Hidden | System | Archive;
// Every entry.
inline constexpr unsigned AllEntries = AllFiles | Directory;
} // namespace attr

struct PathInfo {
    EntryKind kind = EntryKind::Other;
    bool hidden = false;
    bool readOnly = false;
    std::uint64_t length = 0; // 64-bit everywhere: never truncated
    FileStamp stamp;
    unsigned mode = 0;       // permission bits (on Windows 0444 or 0666, from read-only)
    std::uint32_t owner = 0; // user and group; 0 where the system does not tell
    std::uint32_t group = 0;
};

// A regular file opened for reading.
class InputFile {
public:
    virtual ~InputFile() = default;
    // The length of the open file when it was opened.
    virtual std::uint64_t length() const = 0;
    // The stamp of the open file when it was opened: the very file read, whatever its path
    // names since. Nothing where the file does not tell.
    virtual std::optional<FileStamp> stamp() const { return std::nullopt; }
    // Reads up to into.size() bytes; 0 at the end of the file, nothing on a read error.
    virtual std::optional<std::size_t> read(std::span<std::byte> into) = 0;
    // Whether a read so far had to wait for the storage, the content not being in memory yet:
    // a reader that often waits is better served by more reads at once. False where the system
    // does not tell.
    virtual bool waitedForStorage() const { return false; }
    // Whether readAt works: the archive reader jumps about a file (7z keeps its index at the
    // end) only through it.
    virtual bool readsAtOffsets() const { return false; }
    // Reads up to into.size() bytes from `offset`; 0 past the end, nothing on a read error or
    // where readsAtOffsets is false. Where a plain read continues afterwards is unspecified: a
    // reader keeps to one kind of read.
    virtual std::optional<std::size_t> readAt(std::uint64_t /*offset*/, std::span<std::byte>) {
        return std::nullopt;
    }
    // Whether the file system of the open file keeps identities a stored digest may be trusted
    // by (IdentityTrust.h); false where the system cannot tell.
    virtual bool keepsTrustedIdentities() const { return false; }
};

enum class LinkPolicy { Refuse, Follow };

// The outcome of an operation that changes the file system.
enum class Change : std::uint8_t {
    Done,
    Missing, // the source (or the file to delete) is not there
    Exists,  // the destination is already there; nothing was replaced
    Changed, // the path names another file, or the file changed, since it was examined: untouched
    Failed,  // anything else; nothing is half done
};

// What keeps a folder from serving as the program's own (the quarantine).
enum class OwnFolderProblem : std::uint8_t {
    None,
    Link,       // a symbolic link (or junction) stands where the folder should be
    NotAFolder, // something else stands there
    OtherOwner, // another user owns it: what goes in would be theirs to change
    Unusable,   // it cannot be made, opened or made private
};

// What a file moved out of an own folder gets back.
struct RestoredFacts {
    unsigned mode = 0600;        // permission bits
    std::int64_t modifiedNs = 0; // modification time, nanoseconds since the epoch; 0: leave it
    std::optional<std::uint32_t> owner; // user and group, set only where the system lets the
    std::optional<std::uint32_t> group; // program give a file away (root); ignored otherwise
};

// An advisory lock held for as long as this lives.
class FolderLock {
public:
    virtual ~FolderLock() = default;
};

// A file of an own folder made new and written to its end, line after line.
class AppendFile {
public:
    virtual ~AppendFile() = default;
    // Writes all of `bytes` at the end; false when they could not all be written.
    virtual bool append(std::string_view bytes) = 0;
    // Flushes what was written to the disk; false when it could not.
    virtual bool sync() = 0;
};

// A folder of the program's own, held open for as long as this lives: files are moved into it
// relative to it, so a folder swapped for a link after its checks receives nothing. Nobody else
// may change its entries (FileSystem::openOwnFolder makes sure), so what it holds stays as this
// program left it. Where a system does not provide an operation, it fails.
class OwnFolder {
public:
    virtual ~OwnFolder() = default;

    // Moves the file `source` names into this folder as `name`, when it is still the version
    // `expected` of the file that was examined (Changed otherwise, and nothing is touched). Never
    // replaces what is there (Exists), never follows a link, never moves a folder. A file with
    // other names (hard links) is copied and only the name `source` removed, so the other names
    // keep their content and permissions; so is one on another file system: the copy is flushed
    // to disk and in place before the source goes, and on any failure the partial copy is
    // removed and the source stays whole. The moved file gets the permission bits `mode`, always:
    // one whose bits cannot be changed (another user's) is copied into a new file of ours with
    // `mode` and the original removed; when even that cannot be done the move is undone (Failed).
    virtual Change moveHere(const std::string& source, const FileStamp& expected,
                            const std::string& name, unsigned mode) = 0;

    // The entries of this folder, as FileSystem::listFolder with attr::AllEntries gives them.
    virtual std::optional<std::vector<FolderEntry>> list() { return std::nullopt; }
    // What the entry `name` is, never following a link; nothing when it is not there.
    virtual std::optional<PathInfo> info(const std::string&) { return std::nullopt; }
    // True only when the system says the folder holds no entry `name`: a look that failed for
    // any other reason (no permission, a device error) is no proof that it is gone.
    virtual bool knownAbsent(const std::string&) { return false; }
    // Takes the folder's lock, waiting while another process holds it, and holds it until the
    // result is destroyed: an advisory lock on the regular file `name` of this folder (made,
    // empty, when missing; never through a link). Every copy of the program that changes what
    // the folder holds takes it first, so no two interleave. Nothing when it cannot be had.
    virtual std::unique_ptr<FolderLock> lock(const std::string&) { return nullptr; }
    // As lock, but waits at most about `patience` for another process to let go of it, so a
    // caller with something better to do than wait (a scan that only keeps a cache) does not
    // hang on a copy of the program that holds the lock for long. Nothing when it was not had.
    virtual std::unique_ptr<FolderLock> lockWithin(const std::string&,
                                                   std::chrono::milliseconds /*patience*/) {
        return nullptr;
    }
    // The content of the regular file `name` (never through a link), when it holds at most
    // `limit` bytes; nothing when it is missing, unreadable or larger.
    virtual std::optional<std::string> readSmallFile(const std::string&, std::size_t) {
        return std::nullopt;
    }
    // Gives the regular file `name` the content `content`, replacing what it held, so that at any
    // moment (a crash, a power cut) `name` holds either the old content or the new one whole: a
    // new file of this folder is written and flushed, renamed over `name`, and the folder flushed.
    // False when it could not: `name` keeps the old content (or has the new one when only the
    // folder's last flush failed), and nothing of the new file is left.
    virtual bool replaceFile(const std::string&, std::string_view) { return false; }
    // Makes the regular file `name` new in this folder with the permission bits `mode`, to be
    // appended to: never an entry that exists (a link included), so two programs never share
    // one. Nothing when it exists or cannot be made.
    virtual std::unique_ptr<AppendFile> createFile(const std::string&, unsigned) { return nullptr; }
    // Renames the regular file `name` of this folder to `aside`, replacing what `aside` held (a
    // file set aside before), never through a link; then flushes the folder. False when it
    // could not: `name` is then where it was.
    virtual bool setAside(const std::string&, const std::string&) { return false; }
    // Removes the entry `name` when it is still the version `expected` (Changed otherwise);
    // Missing when it is not there.
    virtual Change remove(const std::string&, const FileStamp&) { return Change::Failed; }
    // Moves the entry `name` of this folder, when it is still the version `expected`, to the
    // path `destination`, whose folder must exist: never replacing what is there (Exists), never
    // through a link among the destination's folders (Failed), across file systems by copy (the
    // copy flushed and in place before this entry goes; on any failure nothing of it is left and
    // the entry stays here). The file at `destination` gets `facts`.
    virtual Change moveOut(const std::string&, const FileStamp&, const std::string&,
                           const RestoredFacts&) {
        return Change::Failed;
    }
};

struct OwnFolderOpening {
    std::unique_ptr<OwnFolder> folder; // nothing unless problem is None
    OwnFolderProblem problem = OwnFolderProblem::None;
};

// A folder held open while its entries are listed and read. Its entries are reached by name
// relative to it: no path is resolved again for each file, and a parent renamed or swapped for
// a link meanwhile cannot send a read elsewhere.
class OpenFolder {
public:
    virtual ~OpenFolder() = default;
    // As FileSystem::listFolder, for this folder.
    virtual std::optional<std::vector<FolderEntry>> list(unsigned mask) = 0;
    // The same entries packed, for a walk that holds a listing while it reads its files: a
    // system that can list into one directly keeps a folder of millions small.
    virtual std::optional<FolderListing> listing(unsigned mask) {
        auto entries = list(mask);
        return entries ? std::optional<FolderListing>(FolderListing(*entries)) : std::nullopt;
    }
    // As FileSystem::openRegularFile with LinkPolicy::Refuse, for an entry of this folder.
    virtual std::unique_ptr<InputFile> openRegularFile(const std::string& name) = 0;
    // As FileSystem::pathInfo, for an entry of this folder.
    virtual std::optional<PathInfo> pathInfo(const std::string& name) = 0;
    // Whether openRegularFile, pathInfo and the files they give may be used on another thread
    // while this one lists or uses others: then a walk may read the folder's files ahead.
    virtual bool allowsConcurrentReads() const { return false; }
    // Opens the entry `name` of this folder as a folder, relative to this one and never through
    // a link: nothing when the entry is no folder now (swapped for a link or a file since it was
    // listed), so a walk that descends this way cannot be led out of the tree by any folder
    // above being renamed or swapped meanwhile. Nothing where a folder cannot open its entries.
    virtual std::unique_ptr<OpenFolder> openSubfolder(const std::string&) { return nullptr; }
    // Opens the folder above this one, relative to it. It is whatever folder holds this one now,
    // which need not be the one it was listed in: the caller compares its identity() with the
    // folder it expects. Nothing where the system cannot.
    virtual std::unique_ptr<OpenFolder> openParent() { return nullptr; }
    // Which folder this is; nothing where the system does not tell.
    virtual std::optional<FileIdentity> identity() const { return std::nullopt; }
    // Whether the file system of this folder keeps identities a stored digest may be trusted by
    // (IdentityTrust.h); false where the system cannot tell. Its files are on the same file
    // system when their device is the folder's (a file mounted over one of them is not).
    virtual bool keepsTrustedIdentities() const { return false; }
};

// The file and folder services of the machine. Paths are byte strings, passed through unchanged.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens a folder to list it and read its entries; nothing (or a folder whose list gives
    // nothing) when it cannot be opened or is a symbolic link. This one works through the path
    // operations below, joining the folder and the name; a system that can hold a folder open
    // does better.
    virtual std::unique_ptr<OpenFolder> openFolder(const std::string& folder);

    // Opens a folder as openFolder does, but through no symbolic link at all: neither its last
    // component nor any folder on the way (nothing when one is a link). For paths from outside
    // (a list of files) whose folders must not lead elsewhere. This one opens the root and then
    // each folder relative to the one above it (OpenFolder::openSubfolder); a system with a path
    // walk of its own that refuses links does it in one call.
    virtual std::unique_ptr<OpenFolder> openFolderWithoutLinks(const std::string& folder);

    // How many folders a walk may hold open at once, one for each level from the top; below
    // them it holds only the folder it is in and climbs back with OpenFolder::openParent.
    virtual std::size_t foldersHeldOpen() const { return std::numeric_limits<std::size_t>::max(); }

    // The entries of one folder, "." and ".." left out, filtered by the attribute mask and
    // sorted by the bytes of their names, so every walk meets them in the same order.
    // Nothing when the folder cannot be listed, or is a symbolic link: a folder swapped for a
    // link after its parent was listed is not entered.
    virtual std::optional<std::vector<FolderEntry>> listFolder(const std::string& folder,
                                                               unsigned mask) = 0;

    // What the path names, without following a final symbolic link. Nothing when it does not exist.
    virtual std::optional<PathInfo> pathInfo(const std::string& path) = 0;

    // Opens a regular file for reading. Never blocks on a FIFO or a device and never opens
    // anything but a regular file; with LinkPolicy::Refuse a final symbolic link is not followed.
    virtual std::unique_ptr<InputFile> openRegularFile(const std::string& path,
                                                       LinkPolicy links = LinkPolicy::Refuse) = 0;

    // The stamp of the file a path names, following links (as openRegularFile with Follow does).
    virtual std::optional<FileStamp> stampFollowingLinks(const std::string& path) = 0;

    // A watch that tells when the file a path names may have changed, so that a reader need not
    // ask for its stamp each time. This one answers "may have changed" every time.
    virtual std::unique_ptr<FileWatch> watchFile(const std::string& path);

    // An absolute path without links, "." or "..", naming an existing folder; nothing otherwise.
    virtual std::optional<std::string> canonicalFolder(const std::string& path) = 0;

    // The folder of the running executable, without a trailing separator.
    virtual std::string programFolder() = 0;

    // The operations that change the file system refuse a path with a symbolic link among its
    // folders (Failed): they act on paths a walk built below a folder without links, so such a
    // link was swapped in afterwards and would send the change somewhere else.

    // Opens the folder `path` as the program's own, making it with the permission bits `mode`
    // when it is missing: a real folder (never a link), owned by the user the program runs as,
    // open to nobody else (an existing one of ours is narrowed to `mode`). Its last component is
    // never followed as a link; the folders above it are resolved as usual. Also removes what an
    // earlier move into it left half done.
    virtual OwnFolderOpening openOwnFolder(const std::string& path, unsigned mode) = 0;

    // The identity of the folder `path` when openOwnFolder would accept it as it is now (a real
    // folder, never a link, owned by the user the program runs as), without making or changing
    // anything; nothing otherwise. The walk skips the quarantine by this identity.
    virtual std::optional<FileIdentity> ownFolderIdentity(const std::string&) {
        return std::nullopt;
    }

    // Makes the folders of `path` that are missing, with the permission bits `mode`, never
    // through a link: the folders made, outermost first (none when all were there); nothing when
    // one could not be made or a link stands on the way.
    virtual std::optional<std::vector<std::string>> makeFolders(const std::string&, unsigned) {
        return std::nullopt;
    }

    // Removes the file `path` names when it is still the version `expected` of the file that was
    // examined (Changed otherwise, and nothing is touched); checked on the entry that is removed,
    // so a file renamed into its place meanwhile is never the one to go. Never touches the
    // file's permissions where the system does not need it to.
    virtual Change deleteFile(const std::string& path, const FileStamp& expected) = 0;

    // Opens the file `path` to write at its end, making it with the permission bits `mode` when
    // missing: a regular file only, never through a link as its last component (the folders
    // above are resolved as usual), never a FIFO or a device. Nothing when it cannot be had.
    virtual std::unique_ptr<AppendFile> openAppendFile(const std::string&, unsigned) {
        return nullptr;
    }

    // Writes `content` as the file `path` that the user chose (a report saved through the save
    // dialog): a new file of its folder with the permission bits 0600, written and flushed,
    // renamed over `path`, and the folder flushed. An entry at `path` is replaced, never
    // followed: a link there gives way to the file, and its target is untouched. False when it
    // could not: what was at `path` is as it was, and nothing of the new file is left.
    virtual bool saveFile(const std::string&, std::string_view) { return false; }

    // Puts back what an earlier run of the program, ended in the middle of a removal (a
    // SIGKILL, a power cut), left in the private folders it moves a file into before removing
    // it, and removes those folders. Each program calls it once at its start.
    virtual void recoverInterruptedRemovals() {}
};

// Reads the rest of an open file into `content`, which then holds what was read. False on a
// read error. Throws std::length_error, before reading a byte, for a file longer than this
// machine can hold in memory (ByteBuffer::makeRoom), std::bad_alloc when the room cannot be had.
bool readToEnd(InputFile& file, ByteBuffer& content);

// The size of the pieces readInPieces hands on.
inline constexpr std::size_t ReadPieceSize = std::size_t{1} << 20;

// Reads the rest of an open file piece by piece, handing each non-empty piece (at most
// ReadPieceSize bytes) to `take`, so a file of any size is read in bounded memory. False on a
// read error.
bool readInPieces(InputFile& file, const std::function<void(std::span<const std::byte>)>& take);

} // namespace trelin::platform
