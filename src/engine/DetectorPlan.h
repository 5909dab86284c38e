#pragma once

#include "engine/FileTypeName.h"
#include "signatures/HashSignatures.h"

#include <cstdint>
#include <string_view>

namespace trelin::engine {

// Files of at least this many bytes reach neither the built-in patterns nor the checksum
// (4000 KiB), and are never held whole in memory...
inline constexpr std::uint64_t LargeFileLimit = 4000 * 1024;
// ...and files of at least this many bytes are not checksummed (750 KiB).
inline constexpr std::uint64_t ChecksumLimit = 750 * 1024;

// Which detectors see a file. This is the one place that decides it: a new kind of signature
// gets a field here and a rule in planFor(); FileDigester reads the file when any field is set,
// and FileScanner::judge calls each detector whose field is set.
struct DetectorPlan {
    bool searchPatterns = false; // the built-in virus patterns (checkPatterns)
    bool checksum = false;       // the CRC-32 looked up in the database (checkChecksum)
    // The whole-file digests to take: those a hash signature names for this length
    // (checkHashes), and those an allow list names for it when any detector sees the file.
    signatures::DigestSet digests;

    bool any() const { return searchPatterns || checksum || !digests.empty(); }
};

// The plan for a file of `length` bytes called `name` (a name or a path), with the hash
// signatures loaded. Hash signatures know no size limit: a line names one length (or any), and
// a user who writes one for a 10 MB file means it to match; a file past LargeFileLimit is then
// digested in pieces. A file whose length no line names costs nothing more.
inline DetectorPlan
planFor(std::string_view name, std::uint64_t length,
        const signatures::HashSignatures& hashes = signatures::noHashSignatures()) {
    DetectorPlan plan;
    if (length < LargeFileLimit) {
        const auto type = fileTypeName(name);
        plan.searchPatterns = type == ApplicationType || type == ScreenSaverType;
        plan.checksum = length < ChecksumLimit;
    }
    if (!hashes.empty()) {
        plan.digests = hashes.signatureKindsFor(length);
        if (plan.any()) {
            plan.digests = plan.digests | hashes.allowedKindsFor(length);
        }
    }
    return plan;
}

} // namespace trelin::engine
