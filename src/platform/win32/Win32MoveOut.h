#pragma once

// Internal to the Windows file services: what a move out of the own folder does through the
// handle of the file it restores, by rename (Win32OwnFolder.cpp) or by copy (Win32CopyMove.cpp):
// the facts the file gets, and gives back, and the rename into the destination's folder.

#include "platform/FileSystem.h"
#include "platform/win32/Win32FileFacts.h"

#include <string>

namespace trelin::platform {

// Renames the file held by `file` to the entry `name` of the folder held by `folder`, relative
// to that handle; replacing what is there only when `replace`. The last error tells why not.
bool renameInto(HANDLE file, HANDLE folder, const std::string& name, bool replace);

// Gives the open file the facts of a restored file that Windows keeps: read-only when the
// permission bits let not even the owner write, and the modification time. The owner stays.
bool applyFacts(HANDLE file, const RestoredFacts& facts);

// Gives the open file back the attributes and modification time of `facts`, its own before
// applyFacts: a move out that cannot be done leaves it as the quarantine had it.
void undoFacts(HANDLE file, const FileFacts& facts);

} // namespace trelin::platform
