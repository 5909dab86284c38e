#include "engine/ScanEngine.h"

#include "engine/StatusText.h"
#include "platform/Paths.h"

#include <algorithm>

namespace trelin::engine {

ScanEngine::ScanEngine(platform::FileSystem& files, signatures::SignatureDatabase& database,
                       view::RunningProgramStopper& stopper, std::string quarantineFolder)
    : m_files(files), m_database(database), m_detectors(database, stopper),
      m_quarantineFolder(std::move(quarantineFolder)) {}

ScanSummary ScanEngine::scan(const std::string& folder, ScanObserver& observer,
                             const StopToken& stop) {
    const auto started = std::chrono::steady_clock::now();
    m_scanRunning = true;
    m_observer = &observer;
    m_stop = &stop;
    m_detectors.reportTo(observer);
    m_summary = ScanSummary{};
    m_summary.folder = folder;
    const auto lookupsFailedBefore = m_database.failedLookups();

    runPass(Pass::Count);
    runPass(Pass::Scan);
    // "Stopped" exactly when the user asked for it: a file that vanished between the passes
    // leaves fewer examined than counted, yet the scan is complete.
    m_summary.stopped = stop.requested();
    m_summary.failedLookups = m_database.failedLookups() - lookupsFailedBefore;
    m_summary.elapsed = std::chrono::steady_clock::now() - started;
    m_scanRunning = false;
    return std::move(m_summary);
}

void ScanEngine::runPass(Pass pass) {
    std::uint64_t fileCount = 0;
    walk(m_summary.folder, fileCount, pass);
    m_observer->yield();
    if (pass == Pass::Count) {
        m_summary.counted = fileCount;
        m_observer->counted(fileCount);
    }
}

void ScanEngine::walk(const std::string& path, std::uint64_t& fileCount, Pass pass) {
    // An explicit stack in place of recursion; each entry is a folder whose files are done
    // and whose subfolders are being visited. Every subfolder is opened relative to the open
    // folder it was listed in, never by its path: a folder above swapped for a link cannot
    // lead the walk out of the tree. Only the first levels stay open (descriptors are
    // limited); a deeper folder is reopened from its child on the way back up.
    std::vector<Level> stack;
    const std::size_t heldOpen = std::max<std::size_t>(1, m_files.foldersHeldOpen());
    m_path = platform::withTrailingSeparator(path);
    if (pass == Pass::Scan) {
        // Only the quarantine the actions would accept is skipped, known by its identity: a
        // folder of that name that is not it (another user's, a link) is scanned like any other.
        m_quarantineIdentity = m_files.ownFolderIdentity(m_quarantineFolder);
    }
    if (!stopTest()) {
        auto root = listed(m_path, m_files.openFolder(m_path));
        const bool inQuarantine = pass == Pass::Scan && m_quarantineIdentity &&
                                  platform::isSameOrBelow(m_path, m_quarantineFolder) &&
                                  (!isQuarantineFolder(m_path) || isQuarantine(root.folder.get()));
        if (auto level = walkFiles(std::move(root), nullptr, characterCount(m_path), inQuarantine,
                                   fileCount, pass)) {
            stack.push_back(std::move(*level));
        }
    }
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.nextSubfolder < top.subfolders.size()) {
            const std::string& name = top.subfolders[top.nextSubfolder++];
            if (stopTest()) {
                continue;
            }
            m_path.resize(top.pathLength);
            m_path.append(name).push_back(platform::PathSeparator);
            auto subfolder = subfolderAt(top.folder.get(), name);
            const bool inQuarantine =
                pass == Pass::Scan && (top.inQuarantine || (isQuarantineFolder(m_path) &&
                                                            isQuarantine(subfolder.folder.get())));
            auto below =
                walkFiles(std::move(subfolder), &top, top.pathCharacters + characterCount(name) + 1,
                          inQuarantine, fileCount, pass);
            if (!below) {
                continue;
            }
            if (stack.size() >= heldOpen) {
                // Below the folders held open: only the deepest stays open.
                below->identity = below->folder->identity();
                if (stack.size() > heldOpen) {
                    top.folder.reset();
                }
            }
            stack.push_back(std::move(*below));
        } else {
            if (stack.size() >= 2 && !stack[stack.size() - 2].folder) {
                Level& parent = stack[stack.size() - 2];
                reopenParent(parent, top);
                if (!parent.folder && pass == Pass::Scan) {
                    // Moved while the walk was below it: the rest of it goes unread.
                    noteUnreadable(m_path.substr(0, parent.pathLength),
                                   {platform::ReadFailure::Kind::Changed, 0});
                }
            }
            stack.pop_back();
            m_observer->yield(); // once after a folder's subfolders
        }
    }
    dropListedAhead(); // listed ahead of a walk that was stopped
}

ScanEngine::ListedFolder ScanEngine::listed(std::string path,
                                            std::unique_ptr<platform::OpenFolder> opened) {
    ListedFolder folder{std::move(path), std::move(opened), nullptr, {}};
    auto entries =
        folder.folder ? folder.folder->listing(platform::attr::AllEntries) : std::nullopt;
    if (entries) {
        folder.entries = std::make_unique<const platform::FolderListing>(std::move(*entries));
    } else {
        folder.failure = platform::lastReadFailure();
    }
    return folder;
}

ScanEngine::ListedFolder ScanEngine::subfolderAt(platform::OpenFolder* parent,
                                                 const std::string& name) {
    if (m_listedAhead && m_listedAhead->path == m_path) {
        ListedFolder ahead = std::move(*m_listedAhead);
        m_listedAhead.reset();
        return ahead;
    }
    dropListedAhead();
    return listed(m_path, parent ? parent->openSubfolder(name) : nullptr);
}

void ScanEngine::dropListedAhead() {
    if (m_listedAhead) {
        m_readAhead.clear();
        m_listedAhead.reset();
    }
}

void ScanEngine::listAhead(const Level& level, const platform::FolderListing& entries,
                           const Level* parent) {
    const auto firstSubfolder = std::find_if(
        entries.begin(), entries.end(), [](const platform::FolderListing::Entry entry) {
            return entry.kind == platform::EntryKind::Directory;
        });
    platform::OpenFolder* from = nullptr;
    std::string name;
    std::string path;
    if (firstSubfolder != entries.end()) {
        from = level.folder.get();
        name = (*firstSubfolder).name;
        path = m_path;
    } else if (parent && parent->folder && parent->nextSubfolder < parent->subfolders.size()) {
        from = parent->folder.get();
        name = parent->subfolders[parent->nextSubfolder];
        path = m_path.substr(0, parent->pathLength);
    } else {
        return;
    }
    path.append(name).push_back(platform::PathSeparator);
    if (isQuarantineFolder(path)) {
        return; // never read
    }
    ListedFolder ahead = listed(std::move(path), from->openSubfolder(name));
    if (ahead.entries && ahead.folder->allowsConcurrentReads()) {
        m_readAhead.add(*ahead.folder, *ahead.entries);
    }
    m_listedAhead = std::move(ahead);
}

void ScanEngine::reopenParent(Level& parent, Level& child) {
    auto reopened = child.folder ? child.folder->openParent() : nullptr;
    if (reopened && parent.identity && reopened->identity() == parent.identity) {
        parent.folder = std::move(reopened);
    } else {
        parent.nextSubfolder = parent.subfolders.size();
    }
}

void ScanEngine::noteUnreadableFolder(Pass pass, const platform::ReadFailure& failure) {
    // The counting pass meets the same folders: each is reported once, by the scanning pass.
    if (pass == Pass::Scan) {
        noteUnreadable(m_path, failure);
    }
}

void ScanEngine::noteUnreadable(std::string path, const platform::ReadFailure& failure) {
    if (failure.kind == platform::ReadFailure::Kind::Gone) {
        return; // removed since it was listed: nothing is left to scan
    }
    m_summary.unreadable.push_back({std::move(path), platform::describe(failure)});
    m_observer->unreadable(m_summary.unreadable.back());
}

bool ScanEngine::isQuarantine(const platform::OpenFolder* folder) const {
    return m_quarantineIdentity && folder != nullptr && folder->identity() == m_quarantineIdentity;
}

bool ScanEngine::isQuarantineFolder(std::string_view path) const {
    // The lengths first: most folders are not, and this runs for every folder.
    return platform::withoutTrailingSeparators(path).size() ==
               platform::withoutTrailingSeparators(m_quarantineFolder).size() &&
           platform::isSameOrBelow(path, m_quarantineFolder);
}

std::optional<ScanEngine::Level>
ScanEngine::walkFiles(ListedFolder listedFolder, const Level* parent, std::size_t pathCharacters,
                      bool inQuarantine, std::uint64_t& fileCount, Pass pass) {
    if (!listedFolder.entries) {
        noteUnreadableFolder(pass, listedFolder.failure);
        return std::nullopt;
    }
    const std::unique_ptr<const platform::FolderListing> listing = std::move(listedFolder.entries);
    const platform::FolderListing& entries = *listing;
    Level level{
        m_path.size(), pathCharacters, inQuarantine, std::move(listedFolder.folder), {}, {}, 0};
    platform::OpenFolder& folder = *level.folder;
    const std::string_view path = m_path;
    // Files are read ahead by helper threads where the folder allows it; the walk digests them
    // itself otherwise. Files in the quarantine folder are never read.
    const bool readAhead = pass == Pass::Scan && !inQuarantine && folder.allowsConcurrentReads();
    std::optional<ReadAhead::InFolder> readingAhead;
    if (readAhead) {
        readingAhead.emplace(m_readAhead, folder, entries);
        listAhead(level, entries, parent);
    }
    for (const platform::FolderListing::Entry entry : entries) {
        if (entry.kind == platform::EntryKind::Directory) {
            level.subfolders.emplace_back(entry.name);
            continue;
        }
        if (stopTest()) {
            return std::nullopt;
        }
        if (pass == Pass::Scan) {
            std::optional<FileDigest> digest;
            if (!inQuarantine) {
                digest = readAhead ? m_readAhead.takeNext() : m_digester.digest(folder, entry);
            }
            examine(path, pathCharacters, entry, digest ? &*digest : nullptr);
        }
        ++fileCount;
        m_observer->yield();
    }
    if (level.subfolders.empty()) {
        return std::nullopt;
    }
    return level;
}

void ScanEngine::examine(std::string_view folder, std::size_t folderCharacters,
                         platform::FolderListing::Entry entry, const FileDigest* digest) {
    m_observer->examining(folder, folderCharacters, entry.name);

    // A file in the quarantine folder has no digest; the plan of one without a length (gone, or
    // not a regular file) names no detector.
    if (digest && digest->failure) {
        std::string path;
        path.reserve(folder.size() + entry.name.size());
        noteUnreadable(path.append(folder).append(entry.name), *digest->failure);
    } else if (digest) {
        // A file the string detector has just listed is not listed again by its checksum.
        bool listed = false;
        if (digest->plan.searchPatterns) {
            listed = m_detectors.checkPatterns(folder, entry.name, *digest);
        }
        if (digest->plan.checksum && !listed) {
            listed = m_detectors.checkChecksum(folder, entry.name, *digest);
        }
        m_summary.found += listed ? 1 : 0;
    }
    m_observer->examined(++m_summary.examined, m_summary.counted);
}

} // namespace trelin::engine
