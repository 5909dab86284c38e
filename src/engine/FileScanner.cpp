#include "engine/FileScanner.h"

namespace trelin::engine {

FileScanner::FileScanner(signatures::SignatureDatabase& database,
                         view::RunningProgramStopper& stopper,
                         const signatures::HashSignatures& hashes)
    : m_digester(hashes), m_detectors(database, hashes, stopper) {}

bool FileScanner::enterFolder(platform::OpenFolder& folder,
                              const platform::FolderListing& entries) {
    if (!folder.allowsConcurrentReads()) {
        return false; // the caller's thread digests each file itself
    }
    m_readingAhead.emplace(m_readAhead, folder, entries);
    return true;
}

void FileScanner::leaveFolder() {
    m_readingAhead.reset();
}

void FileScanner::queueAhead(platform::OpenFolder& folder, const platform::FolderListing& entries) {
    if (folder.allowsConcurrentReads()) {
        m_readAhead.add(folder, entries);
    }
}

void FileScanner::dropQueued() {
    m_readAhead.clear();
}

FileDigest FileScanner::digest(platform::OpenFolder& folder, platform::FolderListing::Entry entry) {
    return m_readingAhead ? m_readAhead.takeNext() : m_digester.digest(folder, entry);
}

FileVerdict FileScanner::judge(std::string_view path, std::string_view name,
                               const FileDigest& digest) {
    if (digest.failure) {
        return {.detected = false, .failure = digest.failure};
    }
    // A file one detector has just listed is not listed again by the next. The plan of a file
    // without a length (gone, or not a regular file) names no detector.
    bool listed = false;
    if (digest.plan.searchPatterns) {
        listed = m_detectors.checkPatterns(path, name, digest);
    }
    if (digest.plan.checksum && !listed) {
        listed = m_detectors.checkChecksum(path, name, digest);
    }
    if (!digest.plan.digests.empty() && !listed) {
        listed = m_detectors.checkHashes(path, name, digest);
    }
    return {.detected = listed, .failure = std::nullopt};
}

} // namespace trelin::engine
