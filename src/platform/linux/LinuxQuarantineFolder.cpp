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

} // namespace

std::string quarantineFolder() {
    // The home folder may be reached through links; Karantina itself is never followed, so it is
    // named as it is and the check that opens it refuses a link there.
    const std::string home = homeFolder();
    return withTrailingSeparator(resolvedPath(home).value_or(home)) + "Karantina";
}

} // namespace trelin::platform
