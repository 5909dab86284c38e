#include "engine/FileScanner.h"

namespace trelin::engine {

FileScanner::FileScanner(signatures::SignatureDatabase& database,
                         view::RunningProgramStopper& stopper)
    : m_detectors(database, stopper) {}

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
    // A file the pattern detector has just listed is not listed again by its checksum. The plan
    // of a file without a length (gone, or not a regular file) names no detector.
    bool listed = false;
    if (digest.plan.searchPatterns) {
        listed = m_detectors.checkPatterns(path, name, digest);
    }
    if (digest.plan.checksum && !listed) {
        listed = m_detectors.checkChecksum(path, name, digest);
    }
    return {.detected = listed, .failure = std::nullopt};
}

} // namespace trelin::engine
