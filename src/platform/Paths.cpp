/*
 * Answers questions about paths from their text alone, without asking the system, so links and
 * ".." stay unresolved. The separator set chosen for the platform drives the splitting and
 * trimming, and isSameOrBelow() builds on the trimming and on a prefix test that folds ASCII case
 * on Windows. The functions returning views point into the caller's string, which must outlive
 * them.
 */
#include "platform/Paths.h"

#include <algorithm>

namespace trelin::platform {
namespace {

#ifdef _WIN32
// Windows also takes "/" between components.
constexpr std::string_view Separators = "\\/";

char foldedAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Windows file names do not tell letter case apart; ASCII folding covers the quarantine folder,
// whose name is ASCII.
bool startsWithFolder(std::string_view path, std::string_view folder) {
    // The length test must come first, since std::equal reads as many characters of the path as
    // the folder has.
    return path.size() >= folder.size() &&
           std::equal(folder.begin(), folder.end(), path.begin(),
                      [](char a, char b) { return foldedAscii(a) == foldedAscii(b); });
}
#else
constexpr std::string_view Separators = "/";

bool startsWithFolder(std::string_view path, std::string_view folder) {
    return path.starts_with(folder);
}
#endif

} // namespace

bool isSeparator(char c) {
    return Separators.find(c) != std::string_view::npos;
}

std::string withTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != PathSeparator) {
        folder.push_back(PathSeparator);
    }
    return folder;
}

std::string_view withoutTrailingSeparators(std::string_view path) {
    while (path.size() > 1 && isSeparator(path.back())) {
        path.remove_suffix(1);
    }
    return path;
}

std::string_view lastComponent(std::string_view path) {
    const auto at = path.find_last_of(Separators);
    // A path ending in a separator gives an empty view; one without any is returned whole.
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::size_t rootLength(std::string_view path) {
#ifdef _WIN32
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        std::size_t length = 0;
        // Stops just after the fourth separator: "\\server\share\x" gives 15. With fewer
        // separators the whole path counts as root.
        for (std::size_t separators = 0; length < path.size() && separators < 4; ++length) {
            separators += isSeparator(path[length]) ? 1U : 0U;
        }
        return length;
    }
    if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) {
        return 3;
    }
#endif
    // On Windows a single leading separator also counts as a root, though isAbsolutePath() refuses
    // it because the drive is left open.
    return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

bool isEntryName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(Separators) == std::string_view::npos;
}

bool isAbsolutePath(std::string_view path) {
#ifdef _WIN32
    const bool driveRoot =
        path.size() >= 3 &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':' && isSeparator(path[2]);
    const bool share = path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
    return driveRoot || share;
#else
    return !path.empty() && path.front() == '/';
#endif
}

bool isSameOrBelow(std::string_view path, std::string_view folder) {
    folder = withoutTrailingSeparators(folder);
    if (folder.empty() || !startsWithFolder(path, folder)) {
        return false;
    }
    // Only a root such as "/" still ends with a separator here; its boundary is already matched,
    // so "/etc" is below it.
    if (path.size() == folder.size() || isSeparator(folder.back())) {
        return true;
    }
    // The path is longer than the folder here, so the index is in range. For "/a/bc" and "/a/b" it
    // finds "c", so the answer is false.
    return isSeparator(path[folder.size()]);
}

} // namespace trelin::platform
