#pragma once

// Internal to the Windows file services: reaching a folder by its path from the root down,
// folder by folder, never through a link, and making the missing ones on the way.

#include "platform/win32/Win32Handle.h"

#include <string>
#include <vector>

namespace trelin::platform {

// Walks from the root of `path` down to the folder it names, each folder opened relative to the
// one above and none through a link (junction or symbolic link). With `made`, a missing folder is
// made (its path added to `made`, its handle, which may delete it, to `madeHandles`); without,
// a missing folder ends the walk. Invalid when the walk cannot reach the folder.
Handle walkFolders(const std::string& path, std::vector<std::string>* made,
                   std::vector<Handle>* madeHandles);

} // namespace trelin::platform
