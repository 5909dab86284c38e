#include "platform/Paths.h"
#include "platform/QuarantineFolder.h"
#include "platform/linux/ResolvedPath.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace trelin::platform {
namespace {

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    return "/";
}

std::string withoutLinks(const std::string& path) {
    return resolvedPath(path).value_or(path);
}

} // namespace

std::string quarantineFolder() {
    const std::string inHome = withTrailingSeparator(withoutLinks(homeFolder())) + "Karantina";
    return withoutLinks(inHome);
}

} // namespace trelin::platform
