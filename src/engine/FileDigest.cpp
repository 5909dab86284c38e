#include "engine/FileDigest.h"

#include "signatures/BuiltinTables.h"
#include "signatures/Crc32.h"

namespace trelin::engine {

FileDigester::FileDigester()
    : m_virusPatterns(signatures::patternsOf(signatures::virusSignatures())) {}

FileDigest FileDigester::digest(platform::OpenFolder& folder, const platform::FolderEntry& entry) {
    FileDigest digest;
    if (entry.kind != platform::EntryKind::RegularFile) {
        return digest; // never opened
    }
    auto file = folder.openRegularFile(entry.name);
    if (!file) {
        const auto failure = platform::lastReadFailure();
        if (failure.kind == platform::ReadFailure::Kind::Gone) {
            return digest;
        }
        const auto info = folder.pathInfo(entry.name);
        if (!info) {
            digest.failure = failure; // not even its length can be had: a detector may want it
        } else if (info->kind == platform::EntryKind::RegularFile) {
            // There, but not readable: it was examined only if no detector wanted it.
            digest.length = info->length;
            digest.stamp = info->stamp;
            digest.plan = planFor(entry.name, info->length);
            if (digest.plan.any()) {
                digest.failure = failure;
            }
        }
        return digest;
    }
    const std::uint64_t length = file->length();
    digest.length = length;
    if (const auto stamp = file->stamp()) {
        digest.stamp = *stamp;
    } else if (const auto info = folder.pathInfo(entry.name)) {
        digest.stamp = info->stamp;
    }
    digest.plan = planFor(entry.name, length);
    if (!digest.plan.any()) {
        return digest;
    }
    digest.readable = platform::readToEnd(*file, m_content);
    if (!digest.readable) {
        digest.failure = platform::lastReadFailure();
        return digest;
    }
    file.reset();
    const auto content = m_content.bytes();
    if (digest.plan.searchPatterns) {
        digest.virusRow = m_virusPatterns.firstMatch(content);
    }
    if (digest.plan.checksum && !content.empty()) {
        digest.crc = signatures::crc32(content);
    }
    return digest;
}

} // namespace trelin::engine
