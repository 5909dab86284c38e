#include "engine/ScanTarget.h"

#include "platform/Paths.h"
#include "platform/ReadFailure.h"

namespace trelin::engine {

ScanTarget scanTarget(platform::FileSystem& files, const std::string& path) {
    ScanTarget target;
    target.path = platform::withoutTrailingSeparators(path);
    // Without its separators, so a final link is not followed; a drive's root keeps its own
    // ("C:" alone is the drive's current folder).
    const bool driveRoot = target.path.size() == 2 && target.path[1] == ':';
    const auto info = files.pathInfo(driveRoot ? path : target.path);
    if (!info) {
        const auto failure = platform::lastReadFailure();
        target.reason = failure.kind == platform::ReadFailure::Kind::Gone
                            ? "tidak ditemukan"
                            : platform::describe(failure);
        return target;
    }
    if (info->kind == platform::EntryKind::Directory) {
        target.kind = ScanTarget::Kind::Folder;
        return target;
    }
    const std::string_view name = platform::lastComponent(target.path);
    target.name = name;
    target.folder = target.path.substr(0, target.path.size() - name.size());
    target.reason = "bukan folder atau file biasa";
    if (target.folder.empty() || !platform::isEntryName(name)) {
        return target; // a relative name: no folder to open
    }
    if (!files.openFolderWithoutLinks(target.folder)) {
        // Its folder is reached through no link, so a link on the way is refused.
        const auto failure = platform::lastReadFailure();
        target.reason = failure.kind == platform::ReadFailure::Kind::Changed
                            ? "ada tautan simbolis di jalurnya"
                            : platform::describe(failure);
        return target;
    }
    target.kind = info->kind == platform::EntryKind::RegularFile ? ScanTarget::Kind::File
                                                                 : ScanTarget::Kind::Other;
    return target;
}

} // namespace trelin::engine
