#pragma once

#include "engine/FileTypeName.h"

#include <cstdint>
#include <string_view>

namespace trelin::engine {

// Files of at least this many bytes reach no detector (4000 KiB)...
inline constexpr std::uint64_t LargeFileLimit = 4000 * 1024;
// ...and files of at least this many bytes are not checksummed (750 KiB).
inline constexpr std::uint64_t ChecksumLimit = 750 * 1024;

// Which detectors see a file. This is the one place that decides it: a new kind of signature
// gets a field here and a rule in planFor(); FileDigester reads the file when any field is set,
// and FileScanner::judge calls each detector whose field is set.
struct DetectorPlan {
    bool searchPatterns = false; // the built-in virus patterns (checkPatterns)
    bool checksum = false;       // the CRC-32 looked up in the database (checkChecksum)

    bool any() const { return searchPatterns || checksum; }
};

// The plan for a file of `length` bytes called `name` (a name or a path).
inline DetectorPlan planFor(std::string_view name, std::uint64_t length) {
    if (length >= LargeFileLimit) {
        return {};
    }
    const auto type = fileTypeName(name);
    return {.searchPatterns = type == ApplicationType || type == ScreenSaverType,
            .checksum = length < ChecksumLimit};
}

} // namespace trelin::engine
