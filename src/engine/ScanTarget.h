#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <string>

namespace trelin::engine {

// One path a scan was asked to look at, and how the scan takes it: a folder is walked with all
// its subfolders; a regular file is examined alone, as the walk of a folder holding just that
// file would examine it; anything else (missing, a link, a FIFO, a device, not reachable) is an
// unreadable entry with its reason, never passed over. In a list of files (ScanScope::filesOnly)
// a link, FIFO or device is met as the walk meets one in a folder: counted, never opened.
struct ScanTarget {
    // Other: a link, FIFO, socket or device, in a folder that can be opened.
    enum class Kind : std::uint8_t { Folder, File, Other, Unusable };
    Kind kind = Kind::Unusable;
    std::string path;   // as given, without the separators at its end
    std::string folder; // a file's folder, with its separator
    std::string name;   // a file's name in that folder
    std::string reason; // why an unusable (or other) one is not scanned, in the user's words
};

// What `path` (absolute) names now, never following a final link.
ScanTarget scanTarget(platform::FileSystem& files, const std::string& path);

} // namespace trelin::engine
