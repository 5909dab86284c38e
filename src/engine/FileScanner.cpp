#include "engine/FileScanner.h"

#include "archives/ArchiveWords.h"
#include "archives/MemberPath.h"

namespace trelin::engine {

FileScanner::FileScanner(signatures::SignatureDatabase& database,
                         view::RunningProgramStopper& stopper,
                         const signatures::HashSignatures& hashes)
    : m_digester(hashes, &m_store), m_detectors(database, hashes, stopper) {}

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

bool FileScanner::judgeOne(std::string_view path, std::string_view name, const FileDigest& digest) {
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
    return listed;
}

FileVerdict FileScanner::judge(std::string_view path, std::string_view name,
                               const FileDigest& digest) {
    FileVerdict verdict;
    if (digest.failure) {
        verdict.failure = digest.failure;
        return verdict;
    }
    verdict.detected = judgeOne(path, name, digest);
    verdict.rows = verdict.detected ? 1 : 0;
    if (!digest.archive) {
        return verdict;
    }
    // Each member is judged as a file of its own; its row names the archive and the member.
    std::string archivePath;
    archivePath.reserve(path.size() + name.size());
    archivePath.append(path).append(name);
    const Container container{archivePath, digest.stamp, digest.crc};
    m_detectors.judgeInside(&container);
    for (const auto& member : digest.archive->members) {
        if (judgeOne({}, archives::memberPath(archivePath, member.names), member.digest)) {
            verdict.detected = true;
            ++verdict.rows;
        }
    }
    m_detectors.judgeInside(nullptr);
    verdict.members = digest.archive->examined;
    if (const auto& stop = digest.archive->stop) {
        verdict.archiveStop = view::UnreadableEntry{archives::memberPath(archivePath, stop->names),
                                                    archives::describe(stop->outcome)};
    }
    return verdict;
}

} // namespace trelin::engine
