#pragma once

#include "engine/Detectors.h"
#include "engine/ElapsedClock.h"
#include "engine/FileDigest.h"
#include "engine/ReadAhead.h"
#include "platform/FileSystem.h"
#include "platform/ReadFailure.h"
#include "signatures/SignatureDatabase.h"
#include "view/AntivirusView.h"
#include "view/RunningProgramStopper.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::engine {

// The two passes over the chosen folder: counting, then scanning.
enum class Kerja : std::uint8_t { Hitung, Pindai };

inline constexpr std::string_view StartPercentCaption = "0 % Complete...";

// The scan command of the main window and everything below it: the folder walk with its
// progress, the detectors, the elapsed clock and the activity banner. It runs on the thread of
// the view and yields to it after every file, so the stop request and the timers are served in
// the middle of a scan.
class ScanEngine {
public:
    ScanEngine(view::AntivirusView& view, platform::FileSystem& files,
               signatures::SignatureDatabase& database, view::RunningProgramStopper& stopper,
               std::string quarantineFolder);
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    // Scans `folder` (absolute, as the folder dialog or the command line gives it): the
    // counting pass, the scanning pass, then the outcome in status. Nothing while a scan runs.
    void scan(const std::string& folder);
    // The press of Stop: the scan unwinds at its next file or folder, and cmdScan reads "Scan"
    // again at once. Nothing unless a scan runs and has not been asked to stop already.
    void requestStop();

    void Timer1Tick();
    void Timer2Tick();

    // From the start of a scan until its outcome is written, unwinding after a stop included.
    bool scanRunning() const { return m_scanRunning; }
    // Whether the user stopped the last scan before its end.
    bool stoppedByUser() const { return m_stopRequested; }
    // How many files and folders the last scan could not read (the view lists them).
    std::uint64_t unreadableCount() const { return m_unreadable; }
    // How many lookups of the last scan's checksum detection failed: the database was missing,
    // damaged or changed under it, and those files were not checked against it.
    std::uint64_t failedLookups() const { return m_failedLookups; }
    // The folder of the last scan, as it was given.
    const std::string& ScanFolder() const { return m_ScanFolder; }
    // What the last scan met: files counted by the first pass, files examined by the second,
    // and detections.
    std::uint64_t countedFiles() const { return m_counted; }
    std::uint64_t examinedFiles() const { return m_examined; }
    std::uint64_t detections() const { return m_found; }
    // The last scan's outcome, as status shows it when the scan ends.
    const std::string& outcome() const { return m_outcome; }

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

    // One pass over ScanFolder.
    void MENGANALISA(Kerja kerja);
    // Walks a folder and all folders below it: its own files first, then each subfolder's
    // tree, names in the order the listing gives. Not recursive, so a deep tree cannot
    // exhaust the stack. Raises FileCount by one for every file met.
    void MENCARI_VIRUS(const std::string& path, std::uint64_t& FileCount, Kerja kerja);
    // Reopens the folder of `parent`, closed while the walk was deeper, from the folder of
    // `child` just below it. When it cannot, or ".." is no longer that folder (it was moved),
    // the rest of the parent is left unwalked.
    static void reopenParent(Level& parent, Level& child);

    void StartElapsedClock();
    void StopElapsedClock();
    void StartAnalyzingBanner();
    void StopAnalyzingBanner();

    bool stopTest() const;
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
                                   std::uint64_t& FileCount, Kerja kerja);
    // Reports the folder m_path names as unreadable in the scanning pass, unless it is gone.
    void noteUnreadableFolder(Kerja kerja, const platform::ReadFailure& failure);
    void noteUnreadable(std::string path, const platform::ReadFailure& failure);
    // Whether `path`, a subfolder of a folder outside the quarantine, names the quarantine
    // folder; only a folder that also isQuarantine is skipped.
    bool isQuarantineFolder(std::string_view path) const;
    // Whether the open folder is the quarantine the actions accept, by its identity.
    bool isQuarantine(const platform::OpenFolder* folder) const;
    void examine(std::string_view folder, std::size_t folderCharacters,
                 platform::FolderListing::Entry entry, const FileDigest* digest,
                 std::int16_t& percentage);
    void writeOutcome();

    view::AntivirusView& m_view;
    platform::FileSystem& m_files;
    signatures::SignatureDatabase& m_database;
    Detectors m_detectors;
    std::string m_quarantineFolder;
    // The identity of the quarantine folder as openOwnFolder would accept it, taken at the start
    // of each scanning pass; nothing when it is missing or refused.
    std::optional<platform::FileIdentity> m_quarantineIdentity;
    std::string m_ScanFolder;
    // The path of the folder being walked, with its separator: grown by a name on the way down
    // and cut on the way up, so a deep walk keeps one path, not one for each level.
    std::string m_path;
    ElapsedClock m_clock;
    ActivityBanner m_banner;
    FileDigester m_digester; // the walk's own
    // Before the read-ahead, which may read its files until it ends.
    std::optional<ListedFolder> m_listedAhead;
    ReadAhead m_readAhead{m_digester}; // for folders that allow reads from another thread
    bool m_scanRunning = false;
    bool m_stopRequested = false;
    std::uint64_t m_unreadable = 0; // entries of this scan that could not be read
    std::uint64_t m_failedLookups = 0;
    std::uint64_t m_counted = 0;
    std::uint64_t m_examined = 0;
    std::uint64_t m_found = 0;
    std::string m_outcome;
};

} // namespace trelin::engine
