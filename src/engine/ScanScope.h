#pragma once

#include "engine/PathPattern.h"

#include <string>
#include <vector>

namespace trelin::engine {

// What the user leaves out of a scan. Every entry left out is skipped (ScanSummary::skipped,
// once for a folder, whatever it holds): never examined, never unreadable, never clean.
struct ScanScope {
    // Entries whose path below the folder scanned matches one (a file named alone: its name).
    std::vector<PathPattern> excluded;
    // Folders on another file system than the folder scanned (mount points) are not entered.
    bool oneFileSystem = false;
    // The targets are a list of files: a folder among them is not entered.
    bool filesOnly = false;

    bool leavesOut(std::string_view path) const {
        for (const auto& pattern : excluded) {
            if (pattern.matches(path)) {
                return true;
            }
        }
        return false;
    }

    // Whether the entry `name` of the folder `folderBelow` names is left out: `folderBelow` is
    // that folder's path below the folder scanned, in the platform's own form (its separators),
    // with its separator at the end; empty for the folder scanned itself.
    bool leavesOutEntry(std::string_view folderBelow, std::string_view name) const;
};

} // namespace trelin::engine
