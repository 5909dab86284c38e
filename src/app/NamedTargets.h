// The folders and files a user named (on the command line, from a file manager), sorted into
// what a scan can take and what it cannot.
#pragma once

#include "platform/FileSystem.h"

#include <string>
#include <vector>

namespace trelin::app {

struct NamedTargets {
    // Absolute and without links among their folders, so the walk's paths compare equal to the
    // executables of running programs: each folder, and each regular file in its folder.
    std::vector<std::string> targets;
    std::size_t folders = 0; // how many of the targets are folders
    std::size_t files = 0;   // and how many are files
    // The paths, as given, that name neither a folder nor a regular file: missing, a link to no
    // folder, a device.
    std::vector<std::string> refused;
};

// A path names a folder when it leads to one (links followed, as the folder dialog does), a file
// when its last component is a regular file (never a link) in a folder; relative paths are taken
// from the current folder.
NamedTargets namedTargets(platform::FileSystem& files, const std::vector<std::string>& paths);

} // namespace trelin::app
