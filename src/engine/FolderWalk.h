#pragma once

#include "engine/ScanScope.h"
#include "platform/FileSystem.h"
#include "platform/ReadFailure.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::engine {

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
    // until filesDone(). True when they are read ahead: the walk then lists the folder whose
    // files come after these ahead as well.
    virtual bool enteringFiles(platform::OpenFolder& /*folder*/,
                               const platform::FolderListing& /*entries*/, bool /*inQuarantine*/) {
        return false;
    }
    // The walk is done with the files of the folder entered last (all of them, or it stops).
    virtual void filesDone() {}
    // The folder whose files come after those being met, listed ahead: it stays where it is
    // until droppingListedAhead(), or until its own enteringFiles() and filesDone().
    virtual void listedAhead(platform::OpenFolder& /*folder*/,
                             const platform::FolderListing& /*entries*/) {}
    // The folder listed ahead is about to be dropped unwalked: nothing may use it after this.
    virtual void droppingListedAhead() {}
    // A file, in the order of its folder's listing.
    virtual void file(const WalkedFile& file) = 0;
    // A folder that could not be listed, or whose rest could not be walked.
    virtual void unreadable(std::string /*path*/, const platform::ReadFailure& /*failure*/) {}
    // An entry left out by the scope: not walked, not examined.
    virtual void skipped() {}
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
    // The same, leaving out what `scope` (which outlives the walk) leaves out.
    void walk(const std::string& folder, const std::optional<platform::FileIdentity>& quarantine,
              WalkVisitor& visitor, const ScanScope& scope);

    // Walks the one file `name` of `folder` (absolute), as the walk of that folder would meet it
    // were it the folder's only entry, listed as `kind`; the folder is opened through no link at
    // all, and the file relative to it, so its identity is the one the actions check.
    void walkFile(const std::string& folder, const std::string& name,
                  const std::optional<platform::FileIdentity>& quarantine, WalkVisitor& visitor,
                  const ScanScope& scope = {},
                  platform::EntryKind kind = platform::EntryKind::RegularFile);
    // Closes the folder walkFile keeps open for the next file of the same folder: at the end of
    // each pass, so the next pass looks at every folder afresh.
    void closeLoneFolder();

private:
    // Whether the scope leaves out the entry `name` of the folder m_path names.
    bool leftOut(std::string_view name) const;
    // Whether the scope keeps the walk from entering `folder`, a folder below the top one.
    bool onAnotherFileSystem(const platform::OpenFolder* folder) const;

    // Whether the walk's top folder, `opened` as m_path names it, lies in the quarantine.
    bool topInQuarantine(const platform::OpenFolder* opened) const;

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

    // A folder opened and listed, possibly ahead of the walk: the folder the walk examines next
    // is listed while it is still in the one before, so the next folder's files can be read as
    // the walk finishes this one's.
    struct ListedFolder {
        std::string path; // as m_path names it when the walk is there
        std::unique_ptr<platform::OpenFolder> folder;
        // Where it is for as long as the walk or the visitor may use it.
        std::unique_ptr<const platform::FolderListing> entries;
        platform::ReadFailure failure; // why folder or entries are nothing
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
    // Drops the folder listed ahead, once the visitor is done with it.
    void dropListedAhead();
    // Lists ahead the folder whose files the walk meets after those of `level`, when it is in
    // sight: the first subfolder of `level`, or else the next subfolder of `parent`.
    void listAhead(const Level& level, const platform::FolderListing& entries, const Level* parent);
    // Walks the files of `folder`, the folder m_path names; its level with its subfolders still
    // to visit, or nothing when there are none or the walk was stopped. `parent` is the level
    // it was listed in, nothing for the top folder.
    std::optional<Level> walkFiles(ListedFolder folder, const Level* parent,
                                   std::size_t pathCharacters, bool inQuarantine);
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
    const ScanScope* m_scope = nullptr;
    std::size_t m_topLength = 0; // of m_path, for the top folder
    std::optional<platform::FileIdentity> m_topIdentity;
    // The path of the folder being walked, with its separator.
    std::string m_path;
    std::optional<ListedFolder> m_listedAhead;
    // The folder of the last file walked alone, and its path.
    std::unique_ptr<platform::OpenFolder> m_loneFolder;
    std::string m_loneFolderPath;
};

} // namespace trelin::engine
