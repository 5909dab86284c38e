#include "platform/DataFolders.h"
#include "platform/Paths.h"

#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace trelin::platform {

namespace {

// `folder` followed by `relative`, each ".." taking away the component before it, so the
// message that names the place reads like the path a user would type.
std::string joined(std::string folder, std::string_view relative) {
    while (!relative.empty()) {
        const auto slash = relative.find('/');
        const auto part = relative.substr(0, slash);
        relative =
            slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            const auto last = folder.find_last_of('/');
            folder.resize(last == 0 || last == std::string::npos ? 1 : last);
            continue;
        }
        if (folder.back() != '/') {
            folder.push_back('/');
        }
        folder.append(part);
    }
    return folder;
}

} // namespace

std::vector<std::string> dataFolders(const std::string& programFolder) {
    std::vector<std::string> folders{programFolder};
    // Set by the build from the install layout, for example "../share/trelin".
    auto installed = joined(programFolder, TRELIN_DATA_FROM_PROGRAM);
    if (installed != programFolder) {
        folders.push_back(std::move(installed));
    }
    return folders;
}

namespace {

// $`variable`/trelin when the variable names an absolute folder, else `belowHome`/trelin in the
// home folder (from HOME, else the user database); empty when there is no home folder either.
std::string xdgFolder(const char* variable, std::string_view belowHome) {
    if (const char* set = std::getenv(variable); set != nullptr && isAbsolutePath(set)) {
        return withTrailingSeparator(set).append("trelin");
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || !isAbsolutePath(home)) {
        const passwd* user = ::getpwuid(::geteuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || !isAbsolutePath(home)) {
        return {};
    }
    return withTrailingSeparator(home).append(belowHome).append("/trelin");
}

} // namespace

std::string userDataFolder() {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string userCacheFolder() {
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

} // namespace trelin::platform
