/*
 * Sorts each given path by trying it as a folder first and as a regular file second; what fits
 * neither is refused. Targets and refusals each keep the order given, and a path named twice is
 * listed twice.
 */
#include "app/NamedTargets.h"

#include "platform/Paths.h"

namespace trelin::app {

namespace {

std::optional<std::string> fileTarget(platform::FileSystem& files, std::string_view path) {
    const auto info = files.pathInfo(std::string(path));
    if (!info || info->kind != platform::EntryKind::RegularFile) {
        return std::nullopt;
    }
    // "file/" names no file: the name is what follows the last separator.
    const std::string_view name = platform::lastComponent(path);
    if (!platform::isEntryName(name)) {
        return std::nullopt;
    }
    // "docs/a.txt" splits into "docs/" and "a.txt"; a bare "a.txt" leaves no folder, which stands
    // for the current one. Only the folder part is made canonical, and the name is put back
    // unchanged.
    const std::string_view folder = path.substr(0, path.size() - name.size());
    const auto canonical = files.canonicalFolder(folder.empty() ? "." : std::string(folder));
    if (!canonical) {
        return std::nullopt;
    }
    return platform::withTrailingSeparator(*canonical).append(name);
}

} // namespace

NamedTargets namedTargets(platform::FileSystem& files, const std::vector<std::string>& paths) {
    NamedTargets named;
    for (const std::string& path : paths) {
        if (path.empty()) {
            named.refused.push_back(path);
        } else if (auto folder = files.canonicalFolder(path)) {
            named.targets.push_back(std::move(*folder));
            ++named.folders;
        } else if (auto file = fileTarget(files, path)) {
            named.targets.push_back(std::move(*file));
            ++named.files;
        } else {
            named.refused.push_back(path);
        }
    }
    return named;
}

} // namespace trelin::app
