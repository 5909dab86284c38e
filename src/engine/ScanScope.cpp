#include "engine/ScanScope.h"

#include "platform/Paths.h"

#include <algorithm>

namespace trelin::engine {

bool ScanScope::leavesOutEntry(std::string_view folderBelow, std::string_view name) const {
    if (excluded.empty()) {
        return false;
    }
    bool anyPath = false;
    for (const auto& pattern : excluded) {
        if (!pattern.matchesNameOnly()) {
            anyPath = true;
        } else if (pattern.matchesName(name)) {
            return true;
        }
    }
    if (!anyPath) {
        return false;
    }
    // The path below the folder scanned, its components joined by "/" on every system.
    std::string below(folderBelow);
    if constexpr (platform::PathSeparator != '/') {
        std::replace(below.begin(), below.end(), platform::PathSeparator, '/');
    }
    below.append(name);
    for (const auto& pattern : excluded) {
        if (!pattern.matchesNameOnly() && pattern.matches(below)) {
            return true;
        }
    }
    return false;
}

} // namespace trelin::engine
