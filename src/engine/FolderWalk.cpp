#include "engine/FolderWalk.h"

#include "engine/StatusText.h"
#include "platform/Paths.h"

#include <algorithm>

namespace trelin::engine {

FolderWalk::FolderWalk(platform::FileSystem& files, std::string quarantineFolder)
    : m_files(files), m_quarantineFolder(std::move(quarantineFolder)) {}

void FolderWalk::walk(const std::string& folder,
                      const std::optional<platform::FileIdentity>& quarantine,
                      WalkVisitor& visitor) {
    static const ScanScope everything;
    walk(folder, quarantine, visitor, everything);
}

void FolderWalk::walk(const std::string& folder,
                      const std::optional<platform::FileIdentity>& quarantine, WalkVisitor& visitor,
                      const ScanScope& scope) {
    m_visitor = &visitor;
    m_quarantineIdentity = quarantine;
    m_scope = &scope;
    m_topIdentity.reset();
    // Each entry is a folder whose files are done and whose subfolders are being visited.
    std::vector<Level> stack;
    m_stack = &stack;
    const std::size_t heldOpen = std::max<std::size_t>(1, m_files.foldersHeldOpen());
    m_path = platform::withTrailingSeparator(folder);
    m_topLength = m_path.size();
    if (!visitor.stopRequested()) {
        // Opened and listed before anything is listed ahead, its identity taken first.
        auto opened = m_files.openFolder(m_path);
        if (opened && scope.oneFileSystem) {
            m_topIdentity = opened->identity();
        }
        auto root = listed(m_path, std::move(opened));
        const bool inQuarantine = topInQuarantine(root.folder.get());
        if (auto level = walkFiles(std::move(root), characterCount(m_path), inQuarantine)) {
            stack.push_back(std::move(*level));
        }
    }
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.nextSubfolder < top.subfolders.size()) {
            const std::string& name = top.subfolders[top.nextSubfolder++];
            if (visitor.stopRequested()) {
                continue;
            }
            m_path.resize(top.pathLength);
            m_path.append(name).push_back(platform::PathSeparator);
            auto subfolder = subfolderAt(top.folder.get(), name);
            if (onAnotherFileSystem(subfolder.folder.get())) {
                visitor.skipped(); // a mount point: the user keeps to one file system
                continue;
            }
            const bool inQuarantine = top.inQuarantine || (isQuarantineFolder(m_path) &&
                                                           isQuarantine(subfolder.folder.get()));
            auto below = walkFiles(std::move(subfolder),
                                   top.pathCharacters + characterCount(name) + 1, inQuarantine);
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
                if (!parent.folder) {
                    // Moved while the walk was below it: the rest of it goes unread.
                    visitor.unreadable(m_path.substr(0, parent.pathLength),
                                       {platform::ReadFailure::Kind::Changed, 0});
                }
            }
            stack.pop_back();
            visitor.yield(); // once after a folder's subfolders
        }
    }
    dropListedAhead(); // listed ahead of a walk that was stopped
    m_visitor = nullptr;
    m_stack = nullptr;
    m_scope = nullptr;
}

bool FolderWalk::leftOut(std::string_view folderPath, std::string_view name) const {
    return m_scope != nullptr &&
           m_scope->leavesOutEntry(folderPath.substr(std::min(m_topLength, folderPath.size())),
                                   name);
}

bool FolderWalk::onAnotherFileSystem(const platform::OpenFolder* folder) const {
    if (m_scope == nullptr || !m_scope->oneFileSystem || !m_topIdentity || folder == nullptr) {
        return false;
    }
    const auto identity = folder->identity();
    return identity && identity->device != m_topIdentity->device;
}

void FolderWalk::walkFile(const std::string& folder, const std::string& name,
                          const std::optional<platform::FileIdentity>& quarantine,
                          WalkVisitor& visitor, const ScanScope& scope, platform::EntryKind kind) {
    m_visitor = &visitor;
    m_quarantineIdentity = quarantine;
    m_scope = &scope;
    m_path = platform::withTrailingSeparator(folder);
    m_topLength = m_path.size(); // a file named alone is matched by its name
    if (scope.leavesOut(name)) {
        visitor.skipped();
    } else if (!visitor.stopRequested()) {
        // Files of one folder often come one after another (a list from find): its folder,
        // opened through no link for the first, serves the next as a walk's open folder does.
        if (!m_loneFolder || m_loneFolderPath != m_path) {
            m_loneFolder = m_files.openFolderWithoutLinks(m_path);
            m_loneFolderPath = m_loneFolder ? m_path : std::string();
        }
        if (m_loneFolder) {
            // Whatever stands there now, the scanner's open of a regular file, which takes
            // nothing else and follows no link, tells. One file: nothing to read ahead of it.
            platform::FolderListing only;
            only.add(name, kind);
            visitor.file({m_path, characterCount(m_path), only[0], *m_loneFolder,
                          topInQuarantine(m_loneFolder.get())});
            visitor.yield();
        } else {
            const auto failure = platform::lastReadFailure();
            visitor.unreadable(m_path + name, failure);
        }
    }
    m_visitor = nullptr;
    m_scope = nullptr;
}

void FolderWalk::closeLoneFolder() {
    m_loneFolder.reset();
    m_loneFolderPath.clear();
}

bool FolderWalk::topInQuarantine(const platform::OpenFolder* opened) const {
    return m_quarantineIdentity && platform::isSameOrBelow(m_path, m_quarantineFolder) &&
           (!isQuarantineFolder(m_path) || isQuarantine(opened));
}

FolderWalk::ListedFolder FolderWalk::listed(std::string path,
                                            std::unique_ptr<platform::OpenFolder> opened) const {
    ListedFolder folder{std::move(path), std::move(opened), nullptr, {}, {}};
    auto entries =
        folder.folder ? folder.folder->listing(platform::attr::AllEntries) : std::nullopt;
    if (entries) {
        folder.entries = std::make_unique<const platform::FolderListing>(std::move(*entries));
        for (const platform::FolderListing::Entry entry : *folder.entries) {
            if (entry.kind == platform::EntryKind::Directory && !leftOut(folder.path, entry.name)) {
                folder.subfolders.emplace_back(entry.name);
            }
        }
    } else {
        folder.failure = platform::lastReadFailure();
    }
    return folder;
}

FolderWalk::ListedFolder FolderWalk::subfolderAt(platform::OpenFolder* parent,
                                                 const std::string& name) {
    if (!m_listedAhead.empty() && m_listedAhead.front().path == m_path) {
        ListedFolder ahead = std::move(m_listedAhead.front());
        m_listedAhead.pop_front();
        return ahead;
    }
    dropListedAhead(); // the walk went another way (a folder above moved): none of them is next
    return listed(m_path, parent ? parent->openSubfolder(name) : nullptr);
}

void FolderWalk::dropListedAhead() {
    if (!m_listedAhead.empty()) {
        m_visitor->droppingListedAhead();
        m_listedAhead.clear();
    }
}

namespace {

// At most this many entries in the folders listed ahead: a few large folders are enough.
constexpr std::size_t EntriesAhead = 1024;

} // namespace

void FolderWalk::listAhead(const Level& level, const platform::FolderListing& entries) {
    // The walk's order, played on over the listings at hand: each frame is a folder whose
    // subfolders are still to come, the deepest last.
    struct Frame {
        platform::OpenFolder* folder; // nothing: closed, its subfolders cannot be opened ahead
        std::string_view path;        // with its separator
        const std::vector<std::string>* names;
        std::size_t next;
    };
    std::vector<Frame> frames;
    for (const Level& ancestor : *m_stack) {
        frames.push_back({ancestor.folder.get(),
                          std::string_view(m_path).substr(0, ancestor.pathLength),
                          &ancestor.subfolders, ancestor.nextSubfolder});
    }
    std::vector<std::string> ownSubfolders;
    for (const platform::FolderListing::Entry entry : entries) {
        if (entry.kind == platform::EntryKind::Directory && !leftOut(m_path, entry.name)) {
            ownSubfolders.emplace_back(entry.name);
        }
    }
    frames.push_back({level.folder.get(), m_path, &ownSubfolders, 0});

    std::size_t position = 0; // the folder listed ahead that the walk meets next
    std::size_t entriesAhead = 0;
    std::string path;
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next >= frame.names->size()) {
            frames.pop_back();
            continue;
        }
        if (frame.folder == nullptr) {
            return;
        }
        const std::string& name = (*frame.names)[frame.next++];
        path.assign(frame.path).append(name).push_back(platform::PathSeparator);
        if (isQuarantineFolder(path)) {
            return; // never read
        }
        if (position == m_listedAhead.size()) {
            if (position >= FoldersListedAhead || entriesAhead >= EntriesAhead) {
                return;
            }
            auto opened = frame.folder->openSubfolder(name);
            if (onAnotherFileSystem(opened.get())) {
                return; // never entered
            }
            ListedFolder ahead = listed(path, std::move(opened));
            if (ahead.entries) {
                m_visitor->listedAhead(*ahead.folder, *ahead.entries);
            }
            m_listedAhead.push_back(std::move(ahead));
        } else if (m_listedAhead[position].path != path) {
            return; // listed for another way; the walk drops them when it goes elsewhere
        }
        const ListedFolder& queued = m_listedAhead[position++];
        entriesAhead += queued.entries ? queued.entries->size() : 0;
        if (!queued.subfolders.empty()) {
            frames.push_back({queued.folder.get(), queued.path, &queued.subfolders, 0});
        }
    }
}

void FolderWalk::reopenParent(Level& parent, Level& child) {
    auto reopened = child.folder ? child.folder->openParent() : nullptr;
    if (reopened && parent.identity && reopened->identity() == parent.identity) {
        parent.folder = std::move(reopened);
    } else {
        parent.nextSubfolder = parent.subfolders.size();
    }
}

bool FolderWalk::isQuarantine(const platform::OpenFolder* folder) const {
    return m_quarantineIdentity && folder != nullptr && folder->identity() == m_quarantineIdentity;
}

bool FolderWalk::isQuarantineFolder(std::string_view path) const {
    // The lengths first: most folders are not, and this runs for every folder.
    return platform::withoutTrailingSeparators(path).size() ==
               platform::withoutTrailingSeparators(m_quarantineFolder).size() &&
           platform::isSameOrBelow(path, m_quarantineFolder);
}

std::optional<FolderWalk::Level>
FolderWalk::walkFiles(ListedFolder listedFolder, std::size_t pathCharacters, bool inQuarantine) {
    if (!listedFolder.entries) {
        if (listedFolder.failure.kind != platform::ReadFailure::Kind::Gone) {
            m_visitor->unreadable(m_path, listedFolder.failure);
        }
        return std::nullopt;
    }
    // The listing outlives the visitor's use of it, which ends with filesDone().
    const std::unique_ptr<const platform::FolderListing> listing = std::move(listedFolder.entries);
    const platform::FolderListing& entries = *listing;
    Level level{
        m_path.size(), pathCharacters, inQuarantine, std::move(listedFolder.folder), {}, {}, 0};
    platform::OpenFolder& folder = *level.folder;
    const std::string_view path = m_path;

    struct FilesDone {
        WalkVisitor& visitor;
        ~FilesDone() { visitor.filesDone(); }
    } filesDone{*m_visitor};
    if (m_visitor->enteringFiles(folder, entries, inQuarantine)) {
        listAhead(level, entries);
    }
    for (const platform::FolderListing::Entry entry : entries) {
        if (leftOut(m_path, entry.name)) {
            m_visitor->skipped(); // by the user's choice: neither walked nor examined
            continue;
        }
        if (entry.kind == platform::EntryKind::Directory) {
            level.subfolders.emplace_back(entry.name);
            continue;
        }
        if (m_visitor->stopRequested()) {
            return std::nullopt;
        }
        m_visitor->file({path, pathCharacters, entry, folder, inQuarantine});
        m_visitor->yield();
    }
    if (level.subfolders.empty()) {
        return std::nullopt;
    }
    return level;
}

} // namespace trelin::engine
