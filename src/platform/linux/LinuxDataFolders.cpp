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

// `$VARIABLE/trelin` when the variable holds an absolute path, else `~/BELOW`.
std::string userFolder(const char* variable, std::string_view below) {
    if (const char* data = std::getenv(variable); data != nullptr && isAbsolutePath(data)) {
        return withTrailingSeparator(data).append("trelin");
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || !isAbsolutePath(home)) {
        const passwd* user = ::getpwuid(::geteuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || !isAbsolutePath(home)) {
        return {};
    }
    return withTrailingSeparator(home).append(below);
}

} // namespace

std::string userDataFolder() {
    return userFolder("XDG_DATA_HOME", ".local/share/trelin");
}

std::string userStateFolder() {
    return userFolder("XDG_STATE_HOME", ".local/state/trelin");
}

std::string userCacheFolder() {
    return userFolder("XDG_CACHE_HOME", ".cache/trelin");
}

} // namespace trelin::platform
