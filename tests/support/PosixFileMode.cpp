/*
 * Reads a path's mode bits, taking a symbolic link itself rather than its target.
 */
#include "support/TempDir.h"

#include <sys/stat.h>

namespace trelin::testing {

unsigned fileMode(const std::string& path) {
    struct stat status {};
    // The mask drops the file type; a failed lstat gives 0, as a mode without bits does.
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace trelin::testing
