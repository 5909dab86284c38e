#pragma once

// Internal to the Windows file services: the moves into and out of the own folder that cross
// volumes, where no rename can go: by copy.

#include "platform/FileSystem.h"
#include "platform/win32/Win32Handle.h"

#include <string>

namespace trelin::platform {

// Moves the file at `source` to the full path `destination` on another volume, when it is the
// examined `expected`; the system copies, flushes (write-through) and deletes the source, and a
// source left whole beside the copy means nothing was moved.
Change moveAcrossVolumes(const std::string& source, const FileStamp& expected,
                         const std::wstring& destination);

// Moves the entry `sourceName` of the folder held by `sourceFolder` out to the entry
// `destinationName` of the folder held by `destinationFolder`, on another volume, by copy
// (moveByCopy in CopyMove.h): the copy gets `facts` before it is flushed and takes its name.
Change moveOutByCopy(HANDLE sourceFolder, const std::string& sourceName, HANDLE destinationFolder,
                     const std::string& destinationName, const RestoredFacts& facts,
                     const FileStamp& expected);

} // namespace trelin::platform
