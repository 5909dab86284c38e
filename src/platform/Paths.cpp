#include "platform/Paths.h"

namespace trelin::platform {

std::string withTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != PathSeparator) {
        folder.push_back(PathSeparator);
    }
    return folder;
}

std::string_view lastComponent(std::string_view path) {
    const auto at = path.find_last_of(PathSeparator);
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

bool isEntryName(std::string_view name) {
    // Windows takes a slash for a separator as well.
    constexpr std::string_view Separators = PathSeparator == '/' ? "/" : "\\/";
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(Separators) == std::string_view::npos;
}

bool isSameOrBelow(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == PathSeparator) {
        folder.remove_suffix(1);
    }
    if (folder.empty() || !path.starts_with(folder)) {
        return false;
    }
    if (path.size() == folder.size() || folder.back() == PathSeparator) {
        return true;
    }
    return path[folder.size()] == PathSeparator;
}

} // namespace trelin::platform
