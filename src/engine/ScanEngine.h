#pragma once

#include "engine/Detectors.h"
#include "engine/FileDigest.h"
#include "engine/ReadAhead.h"
#include "engine/ScanResult.h"
#include "platform/FileSystem.h"
#include "platform/ReadFailure.h"
#include "signatures/SignatureDatabase.h"
#include "view/RunningProgramStopper.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::engine {

// The two passes over the chosen folder: counting, then scanning.
enum class Pass : std::uint8_t { Count, Scan };

// A scan: the folder walk, its two passes and the detectors. It runs on the caller's thread and
// lets the observer serve the user after every file, so the stop request comes in in the
// middle of a scan; what it finds it tells the observer as it goes and returns as a summary.
class ScanEngine {
public:
    ScanEngine(platform::FileSystem& files, signatures::SignatureDatabase& database,
               view::RunningProgramStopper& stopper, std::string quarantineFolder);
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    // Scans `folder` (absolute, as the folder dialog or the command line gives it): a counting
    // pass, then a scanning pass, until `stop` is requested. Not while a scan runs.
    ScanSummary scan(const std::string& folder, ScanObserver& observer, const StopToken& stop);

    // From the start of a scan until it returns, unwinding after a stop included.
    bool scanRunning() const { return m_scanRunning; }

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

    // A folder opened and listed, possibly ahead of the walk: the folder the walk examines next
    // is listed while it is still in the one before, so the next folder's files are read as the
    // walk finishes this one's.
    struct ListedFolder {
        std::string path; // as m_path names it when the walk is there
        std::unique_ptr<platform::OpenFolder> folder;
        // Where it is for as long as the walk or the read-ahead may use it.
        std::unique_ptr<const platform::FolderListing> entries;
        platform::ReadFailure failure; // why folder or entries are nothing
    };

    // One pass over the folder of the scan.
    void runPass(Pass pass);
    // Walks a folder and all folders below it: its own files first, then each subfolder's
    // tree, names in the order the listing gives. Not recursive, so a deep tree cannot
    // exhaust the stack. Raises fileCount by one for every file met.
    void walk(const std::string& path, std::uint64_t& fileCount, Pass pass);
    // Reopens the folder of `parent`, closed while the walk was deeper, from the folder of
    // `child` just below it. When it cannot, or ".." is no longer that folder (it was moved),
    // the rest of the parent is left unwalked.
    static void reopenParent(Level& parent, Level& child);

    bool stopTest() const { return m_stop->requested(); }
    // Lists `opened` (nothing when it could not be opened), the folder `path` names.
    static ListedFolder listed(std::string path, std::unique_ptr<platform::OpenFolder> opened);
    // The folder m_path names, the entry `name` of `parent` (nothing when that is closed): the
    // one listed ahead when it is that folder, opened and listed now otherwise.
    ListedFolder subfolderAt(platform::OpenFolder* parent, const std::string& name);
    // Forgets the folder listed ahead, after the read-ahead is done with it.
    void dropListedAhead();
    // Lists ahead the folder whose files the walk examines after those of `level`, when it is in
    // sight: the first subfolder of `level`, or else the next subfolder of `parent`.
    void listAhead(const Level& level, const platform::FolderListing& entries, const Level* parent);
    // Walks the files of `folder`, the folder m_path names; its level with its subfolders still
    // to visit, or nothing when there are none or the walk was stopped. `parent` is the level
    // it was listed in, nothing for the top folder.
    std::optional<Level> walkFiles(ListedFolder folder, const Level* parent,
                                   std::size_t pathCharacters, bool inQuarantine,
                                   std::uint64_t& fileCount, Pass pass);
    // Reports the folder m_path names as unreadable in the scanning pass, unless it is gone.
    void noteUnreadableFolder(Pass pass, const platform::ReadFailure& failure);
    void noteUnreadable(std::string path, const platform::ReadFailure& failure);
    // Whether `path`, a subfolder of a folder outside the quarantine, names the quarantine
    // folder; only a folder that also isQuarantine is skipped.
    bool isQuarantineFolder(std::string_view path) const;
    // Whether the open folder is the quarantine the actions accept, by its identity.
    bool isQuarantine(const platform::OpenFolder* folder) const;
    void examine(std::string_view folder, std::size_t folderCharacters,
                 platform::FolderListing::Entry entry, const FileDigest* digest);

    platform::FileSystem& m_files;
    signatures::SignatureDatabase& m_database;
    Detectors m_detectors;
    std::string m_quarantineFolder;
    // The identity of the quarantine folder as openOwnFolder would accept it, taken at the start
    // of each scanning pass; nothing when it is missing or refused.
    std::optional<platform::FileIdentity> m_quarantineIdentity;
    // The path of the folder being walked, with its separator: grown by a name on the way down
    // and cut on the way up, so a deep walk keeps one path, not one for each level.
    std::string m_path;
    FileDigester m_digester; // the walk's own
    // Before the read-ahead, which may read its files until it ends.
    std::optional<ListedFolder> m_listedAhead;
    ReadAhead m_readAhead{m_digester}; // for folders that allow reads from another thread
    bool m_scanRunning = false;
    // For the scan that runs.
    ScanObserver* m_observer = nullptr;
    const StopToken* m_stop = nullptr;
    ScanSummary m_summary;
};

} // namespace trelin::engine
