/*
 * Turns a finished FileDigest into detection rows without reading the file again. Each check
 * decides from the digest and the loaded signatures whether its detector hits, then hands the
 * virus name and remark to report(), which drops allow-listed files, fills in the row and tells
 * the observer. For a file outside an archive it then has running programs stopped. reportTo()
 * must come before the first hit, since the observer starts as null.
 */
#include "engine/Detectors.h"

#include "signatures/BuiltinTables.h"
#include "signatures/Crc32.h"

namespace trelin::engine {

using view::DetectionRow;

Detectors::Detectors(signatures::SignatureDatabase& database,
                     const signatures::HashSignatures& hashes, view::RunningProgramStopper& stopper)
    : m_database(database), m_hashes(hashes), m_stopper(stopper) {}

bool Detectors::allowed(const FileDigest& file) const {
    const auto length = file.length.value_or(0);
    for (const auto kind : platform::AllDigestKinds) {
        // A kind outside the plan was not computed: its slot holds only the default value and must
        // not be looked up.
        if (file.plan.digests.has(kind) &&
            m_hashes.allows(kind, file.digests[static_cast<std::size_t>(kind)], length)) {
            return true;
        }
    }
    return false;
}

bool Detectors::report(std::string_view folder, std::string_view name, const FileDigest& file,
                       std::string virusName, std::string_view remark) {
    if (allowed(file)) {
        return false;
    }
    std::string path;
    path.reserve(folder.size() + name.size());
    path.append(folder).append(name);
    DetectionRow row{std::move(virusName), std::move(path), file.length.value_or(0),
                     std::string(remark),  file.stamp,      file.crc};
    if (m_container != nullptr) {
        // What the actions need is the archive's; a member runs as no program.
        if (!row.remark.empty()) {
            row.remark.append(", ");
        }
        row.remark.append(InArchiveRemark);
        // A member's own stamp stays empty, so the row takes the archive's stamp and checksum,
        // while its length is still the member's.
        row.stamp = m_container->stamp;
        row.crc = m_container->crc;
        row.archive = m_container->path;
        m_observer->detected(row);
        return true;
    }
    m_observer->detected(row);
    m_stopper.stopProgramsRunning(row.path, row.stamp);
    return true;
}

bool Detectors::checkPatterns(std::string_view folder, std::string_view name,
                              const FileDigest& file) {
    if (!file.readable || !file.virusRow) {
        return false;
    }
    const auto& signature = signatures::virusSignatures()[*file.virusRow];
    const auto length = file.length.value_or(0);
    // A negative size makes every length count as longer; it is tested first because its unsigned
    // form would be huge. Otherwise the comparison is strict: with size 1000, a file of 1000 bytes
    // gets no remark and one of 1001 gets InfectedRemark.
    const bool longer = static_cast<std::int64_t>(signature.size) < 0 ||
                        static_cast<std::uint64_t>(signature.size) < length;
    return report(folder, name, file, signature.name, longer ? InfectedRemark : std::string_view{});
}

bool Detectors::checkChecksum(std::string_view folder, std::string_view name,
                              const FileDigest& file) {
    // An empty file holds nothing to run, and one that could not be read was not examined:
    // neither has a checksum, and "0" would name them all.
    if (!file.readable || !file.crc) {
        return false;
    }
    const auto virusName = m_database.lookup(*file.crc);
    if (!virusName || virusName->empty()) {
        return false;
    }
    return report(folder, name, file, *virusName, {});
}

bool Detectors::checkHashes(std::string_view folder, std::string_view name,
                            const FileDigest& file) {
    if (!file.readable || !file.length) {
        return false;
    }
    for (const auto kind : platform::AllDigestKinds) {
        if (!file.plan.digests.has(kind)) {
            continue;
        }
        const auto virusName =
            m_hashes.nameOf(kind, file.digests[static_cast<std::size_t>(kind)], *file.length);
        if (virusName) {
            // The first matching kind settles it, even when report() returns false: allowed() goes
            // through every planned kind, so a later match would be dropped too.
            return report(folder, name, file, std::string(*virusName), platform::digestName(kind));
        }
    }
    return false;
}

} // namespace trelin::engine
