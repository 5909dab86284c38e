#include "engine/FileDigest.h"

#include "engine/FileTypeName.h"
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
        if (const auto info = folder.pathInfo(entry.name);
            info && info->kind == platform::EntryKind::RegularFile) {
            digest.length = info->length; // there, but not readable
        }
        return digest;
    }
    const std::uint64_t length = file->length();
    digest.length = length;
    if (length >= LargeFileLimit) {
        return digest;
    }
    const auto type = FileTypeName(entry.name);
    const bool searched = type == ApplicationType || type == ScreenSaverType;
    const bool checksummed = length < ChecksumLimit;
    if (!searched && !checksummed) {
        return digest;
    }
    digest.readable = platform::readToEnd(*file, m_content);
    file.reset();
    if (!digest.readable) {
        return digest;
    }
    const auto content = m_content.bytes();
    if (searched) {
        digest.virusRow = m_virusPatterns.firstMatch(content);
    }
    if (checksummed && !content.empty()) {
        digest.crc = signatures::crc32(content);
    }
    return digest;
}

} // namespace trelin::engine
