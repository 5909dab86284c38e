#pragma once

#include "platform/FileSystem.h"
#include "platform/ReadFailure.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::engine {

// How many folders the walk lists ahead of itself at most, each held open until it is entered:
// enough that the readers keep busy across the ends of small folders, few enough that a stopped
// walk drops little.
inline constexpr std::size_t FoldersListedAhead = 8;

// A file the walk meets: an entry of a folder that is not a subfolder.
struct WalkedFile {
    std::string_view folder;      // its folder's path, with the separator
    std::size_t folderCharacters; // characters in `folder`
    platform::FolderListing::Entry entry;
    platform::OpenFolder& openFolder; // its folder, held open while its files are met
    bool inQuarantine;                // in the quarantine folder, whose files are never read
};

// What a walk meets, told as it goes, on the walk's thread.
class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;

    // Asked before each file and each subfolder: once true, the walk unwinds.
    virtual bool stopRequested() const = 0;
    // The files of `folder` come next, in the order of `entries`; both stay where they are
    // until filesDone(). True when they are read ahead: the walk then lists the folders whose
    // files come after these ahead as well.
    virtual bool enteringFiles(platform::OpenFolder& /*folder*/,
                               const platform::FolderListing& /*entries*/, bool /*inQuarantine*/) {
        return false;
    }
    // The walk is done with the files of the folder entered last (all of them, or it stops).
    virtual void filesDone() {}
    // A folder whose files come after those being met, listed ahead (a few, in the order the
    // walk will enter them): it stays where it is until droppingListedAhead(), or until its own
    // enteringFiles() and filesDone().
    virtual void listedAhead(platform::OpenFolder& /*folder*/,
                             const platform::FolderListing& /*entries*/) {}
    // The folders listed ahead are about to be dropped unwalked: nothing may use them after this.
    virtual void droppingListedAhead() {}
    // A file, in the order of its folder's listing.
    virtual void file(const WalkedFile& file) = 0;
    // A folder that could not be listed, or whose rest could not be walked.
    virtual void unreadable(std::string /*path*/, const platform::ReadFailure& /*failure*/) {}
    // After every file and after each folder's subfolders.
    virtual void yield() {}
};

// The walk of a folder tree: each folder's own files first, then each subfolder's tree, names
// in the order the listing gives.
//
// Every subfolder is opened relative to the open folder it was listed in, never by its path:
// a folder above swapped for a link cannot lead the walk out of the tree. The walk keeps an
// explicit stack of small levels and one path, grown by a name on the way down and cut on the
// way up, so depth costs neither call stack nor a path for each level. Only the first levels
// stay open (descriptors are limited); a deeper folder is reopened from its child on the way
// back up, and the rest of it left when it is no longer the folder it was.
class FolderWalk {
public:
    // `quarantineFolder`: the folder whose files a walk given its identity never reads.
    FolderWalk(platform::FileSystem& files, std::string quarantineFolder);
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    // Walks `folder` (absolute) and every folder below it. The quarantine folder is known by
    // `quarantine`, its identity: a folder of that path which is not it is walked like any
    // other; with nothing, no folder is the quarantine.
    void walk(const std::string& folder, const std::optional<platform::FileIdentity>& quarantine,
              WalkVisitor& visitor);

private:
    // A folder whose files are done and whose subfolders are being visited. Only small things
    // are kept for each: the folder's path is the front of m_path, up to pathLength.
    struct Level {
        std::size_t pathLength = 0;     // of m_path, with this folder's separator
        std::size_t pathCharacters = 0; // characters in that much of m_path
        bool inQuarantine = false;
        // Nothing while the walk is deeper in and this folder lies below those held open.
        std::unique_ptr<platform::OpenFolder> folder;
        // For a folder that may be closed: to know it again when it is reopened from below.
        std::optional<platform::FileIdentity> identity;
        std::vector<std::string> subfolders;
        std::size_t nextSubfolder = 0;
    };

    // A folder opened and listed, possibly ahead of the walk: the folders the walk examines next
    // are listed while it is still in the one before, so their files can be read as the walk
    // finishes this one's.
    struct ListedFolder {
        std::string path; // as m_path names it when the walk is there
        std::unique_ptr<platform::OpenFolder> folder;
        // Where it is for as long as the walk or the visitor may use it.
        std::unique_ptr<const platform::FolderListing> entries;
        platform::ReadFailure failure;       // why folder or entries are nothing
        std::vector<std::string> subfolders; // the names of its subfolders, in listing order
    };

    // Reopens the folder of `parent`, closed while the walk was deeper, from the folder of
    // `child` just below it. When it cannot, or ".." is no longer that folder (it was moved),
    // the rest of the parent is left unwalked.
    static void reopenParent(Level& parent, Level& child);
    // Lists `opened` (nothing when it could not be opened), the folder `path` names.
    static ListedFolder listed(std::string path, std::unique_ptr<platform::OpenFolder> opened);
    // The folder m_path names, the entry `name` of `parent` (nothing when that is closed): the
    // one listed ahead when it is that folder, opened and listed now otherwise.
    ListedFolder subfolderAt(platform::OpenFolder* parent, const std::string& name);
    // Drops the folders listed ahead, once the visitor is done with them.
    void dropListedAhead();
    // Lists ahead the folders whose files the walk meets after those of `level` (entered below
    // the levels of m_stack), in the order it will meet them, a few at a time: so the files of
    // the folders after this one are read while its last ones still are. It follows the walk's
    // own order over the listings it has, and stops at a folder it cannot open from (one closed
    // below those held open) and at the quarantine folder.
    void listAhead(const Level& level, const platform::FolderListing& entries);
    // Walks the files of `folder`, the folder m_path names; its level with its subfolders still
    // to visit, or nothing when there are none or the walk was stopped.
    std::optional<Level> walkFiles(ListedFolder folder, std::size_t pathCharacters,
                                   bool inQuarantine);
    // Whether `path`, a subfolder of a folder outside the quarantine, names the quarantine
    // folder; only a folder that also isQuarantine is skipped.
    bool isQuarantineFolder(std::string_view path) const;
    // Whether the open folder is the quarantine, by its identity.
    bool isQuarantine(const platform::OpenFolder* folder) const;

    platform::FileSystem& m_files;
    std::string m_quarantineFolder;
    // For the walk under way.
    WalkVisitor* m_visitor = nullptr;
    std::optional<platform::FileIdentity> m_quarantineIdentity;
    // The path of the folder being walked, with its separator.
    std::string m_path;
    // The folders listed ahead, in the order the walk will meet them.
    std::deque<ListedFolder> m_listedAhead;
    // The levels of the walk under way, its deepest last.
    const std::vector<Level>* m_stack = nullptr;
};

} // namespace trelin::engine
