#pragma once

#include "platform/FileSystem.h"

namespace trelin::platform {

// The steps of moving a file by copying it, as one system provides them: for a file on another
// file system than its destination, and for a file with other names that must keep their own.
class CopyMoveSteps {
public:
    virtual ~CopyMoveSteps() = default;

    // Opens the source for reading, never through a link and never blocking on a FIFO; `opened`
    // gets the stamp of the open file. Done, Missing, or Failed (nothing open).
    virtual Change openSource(FileStamp& opened) = 0;
    // A new file in the destination's folder, seen by nobody until it is published.
    virtual bool createTemporary() = 0;
    // The whole content of the open source into the temporary file.
    virtual bool copyToTemporary() = 0;
    // The temporary file's content on disk.
    virtual bool flushTemporary() = 0;
    // The temporary file under the destination's name, never replacing: Done, Exists or Failed.
    virtual Change publishTemporary() = 0;
    // The destination folder's new entry on disk.
    virtual bool flushDestinationFolder() = 0;
    // Removes the source when it is still `expected`, as FileSystem::deleteFile does.
    virtual Change removeSource(const FileStamp& expected) = 0;
    // Removes the temporary file before it was published.
    virtual void discardTemporary() = 0;
    // Removes the published copy again.
    virtual void unpublish() = 0;
};

// Moves a file by copying it: the file copied is the open source, and only when it is the
// version `expected`; the copy is whole on disk and under its name before the source goes, and
// the source goes only while it is still that version. On any failure the copy is removed and
// the source is left as it is: the outcome says why (Missing, Changed, Exists or Failed).
Change moveByCopy(CopyMoveSteps& steps, const FileStamp& expected);

// The steps of giving a file new content through a new file renamed over it, as one system
// provides them.
class ReplaceSteps {
public:
    virtual ~ReplaceSteps() = default;

    // A new file in the folder, under no name or one the next opening of the folder removes.
    virtual bool createTemporary() = 0;
    // The whole new content into the temporary file.
    virtual bool fillTemporary() = 0;
    // The temporary file's content on disk.
    virtual bool flushTemporary() = 0;
    // The temporary file renamed over the file's name, replacing what it held.
    virtual bool replaceWithTemporary() = 0;
    // The folder's changed entry on disk.
    virtual bool flushFolder() = 0;
    // Removes the temporary file before it replaced anything.
    virtual void discardTemporary() = 0;
};

// Gives a file new content so that at any moment it holds the old content or the new one whole:
// the new content is written and flushed in a file of its own, which then takes the name. False
// when the name kept its old content (nothing of the temporary file is left), and also when only
// the folder's last flush failed, after the name took the new content.
bool replaceThroughTemporary(ReplaceSteps& steps);

} // namespace trelin::platform
