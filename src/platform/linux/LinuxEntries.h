#pragma once

// Internal to the Linux file services: what a folder held by its descriptor holds.

#include "platform/FileSystem.h"

#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace trelin::platform {

// The entries of the folder held by `folder`, from its first, as FileSystem::listFolder gives
// them; nothing when the listing breaks off.
std::optional<FolderListing> entriesOfFolder(int folder, unsigned mask);

// For tests: lists every folder as a file system whose listings carry no entry types does
// (ext2 without `filetype`, some network file systems), asking each entry's status instead.
void listWithoutEntryTypes(bool ignore);

// What the entry `name` is, from its status.
PathInfo infoOfStatus(const struct stat& status, std::string_view name);

} // namespace trelin::platform
