#pragma once

// The engine wired for hostile trees: the POSIX file services with a record of what the walk
// listed, opened and read, a recording window, and a database that knows the test viruses.

#include "platform/linux/LinuxFileSystem.h"
#include "support/ObservedFolder.h"
#include "support/TempDir.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::hostile {

// A file holding exactly this is a virus by its CRC...
inline constexpr std::string_view VirusContent = "trelin hostile-tree test virus\n";
inline constexpr std::string_view VirusName = "w32.Hostile";
// ...and an executable holding this one's bytes is one by the first built-in pattern.
std::string patternVirusContent();
// The database lists the key "0", which a file with no content to look at (empty or unreadable)
// never gets: a row with this name shows such a file was looked up.
inline constexpr std::string_view ContentlessName = "w32.TanpaIsi";
// A two-byte file whose CRC is listed; a 4 GiB + 2 file beginning with it must not match.
inline constexpr std::string_view TwoByteVirus = "ob";
inline constexpr std::string_view TwoByteVirusName = "w32.DuaByte";

// The database key of a content.
std::string keyOf(std::string_view content);

struct DatabaseEntry {
    std::string key;
    std::string name;
};
// The test viruses and the key "0".
std::vector<DatabaseEntry> hostileDatabase();
// Trelin.db text: "key:name" lines ending in CR LF, then the end line.
std::string databaseText(const std::vector<DatabaseEntry>& entries);

// The POSIX file services, recording what the walk asks for. A test can change the tree just
// before a folder is listed or a file is opened.
class WatchingFileSystem : public platform::LinuxFileSystem {
public:
    // The walk lists and opens through the folders it holds open.
    std::unique_ptr<platform::OpenFolder> openFolder(const std::string& folder) override;
    std::optional<std::vector<platform::FolderEntry>> listFolder(const std::string& folder,
                                                                 unsigned mask) override;
    // Files opened without following links are the walk's; they are recorded and every byte
    // read from them is counted.
    std::unique_ptr<platform::InputFile> openRegularFile(const std::string& path,
                                                         platform::LinkPolicy links) override;

    // As many as `heldOpen`: a test makes the walk reopen folders from below.
    std::size_t foldersHeldOpen() const override;

    std::vector<std::string> listed;
    std::vector<std::string> opened;
    std::shared_ptr<std::map<std::string, std::uint64_t>> bytesRead =
        std::make_shared<std::map<std::string, std::uint64_t>>();
    // Each gets the path of the folder (ending with "/") or file the walk names.
    std::function<void(const std::string&)> beforeListing;
    std::function<void(const std::string&)> afterListing;
    std::function<void(const std::string&)> beforeOpening;
    std::optional<std::size_t> heldOpen;

private:
    void noteFolder(const std::string& folder);
    std::unique_ptr<platform::InputFile> watchOpen(const std::string& path,
                                                   const testing::ObservedFolder::Opener& open);
};

// What a scan left in the window and what it did to the files.
struct ScanOutcome {
    std::string examined; // the ExaminedCount caption
    std::string total;    // TotalCount
    std::string found;    // FoundCount
    std::string status;
    std::vector<std::string> rows; // detected paths, sorted
    std::vector<std::string> rowNames;
    std::vector<std::string> opened;
    std::map<std::string, std::uint64_t> bytesRead;
    std::vector<std::string> unreadable;        // reported as unreadable, sorted
    std::map<std::string, std::string> reasons; // each unreadable entry's reason (not encoded)

    // As one string and back, so that a child process can hand it over.
    std::string encode() const;
    static ScanOutcome decode(std::string_view text);
};

// A temporary folder (below `parent`, by default the system's) with the tree to scan in root and
// the database beside it.
class HostileScan {
public:
    explicit HostileScan(std::string_view parent = {});
    HostileScan(const HostileScan&) = delete;
    HostileScan& operator=(const HostileScan&) = delete;
    ~HostileScan();

    // Presses Scan on a fresh engine and window with root chosen.
    ScanOutcome scan();

    testing::TempDir tmp;
    std::string root;
    std::string databasePath;
    WatchingFileSystem files;
};

} // namespace trelin::hostile
