/*
 * Joins an archive's path and its members' names, cleaning each name in one pass.
 */
#include "archives/MemberPath.h"

namespace trelin::archives {

std::string memberPath(std::string_view archivePath, std::span<const std::string> names) {
    std::string path(archivePath);
    for (const auto& name : names) {
        path += "//";
        bool pendingSeparator = false;
        bool any = false;
        for (const char c : name) {
            if (c == '/') {
                // A separator is written only before a later character, so those at the ends
                // vanish: "/a//b/" gives "a/b".
                pendingSeparator = any;
                continue;
            }
            if (pendingSeparator) {
                path += '/';
                pendingSeparator = false;
            }
            path += c;
            any = true;
        }
    }
    return path;
}

} // namespace trelin::archives
