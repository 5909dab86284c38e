#include "engine/ScanTarget.h"

#include "platform/Paths.h"
#include "platform/ReadFailure.h"

namespace trelin::engine {

ScanTarget scanTarget(platform::FileSystem& files, const std::string& path) {
    ScanTarget target;
    target.path = platform::withoutTrailingSeparators(path);
    const auto info = files.pathInfo(target.path);
    if (!info) {
        const auto failure = platform::lastReadFailure();
        target.reason = failure.kind == platform::ReadFailure::Kind::Gone
                            ? "tidak ditemukan"
                            : platform::describe(failure);
        return target;
    }
    switch (info->kind) {
    case platform::EntryKind::Directory:
        target.kind = ScanTarget::Kind::Folder;
        break;
    case platform::EntryKind::RegularFile: {
        const std::string_view name = platform::lastComponent(target.path);
        target.kind = ScanTarget::Kind::File;
        target.name = name;
        target.folder = target.path.substr(0, target.path.size() - name.size());
        if (target.folder.empty() || !platform::isEntryName(name)) {
            target.kind = ScanTarget::Kind::Unusable; // a relative name: no folder to open
            target.reason = "bukan folder atau file biasa";
        } else if (!files.openFolderWithoutLinks(target.folder)) {
            // Its folder is reached through no link, so a link on the way is refused.
            const auto failure = platform::lastReadFailure();
            target.kind = ScanTarget::Kind::Unusable;
            target.reason = failure.kind == platform::ReadFailure::Kind::Changed
                                ? "ada tautan simbolis di jalurnya"
                                : platform::describe(failure);
        }
        break;
    }
    case platform::EntryKind::Other:
    case platform::EntryKind::Unknown:
        target.reason = "bukan folder atau file biasa";
        break;
    }
    return target;
}

} // namespace trelin::engine
