#pragma once

// Internal to the Linux file services: the steps of a move by copy, relative to open folders.

#include "platform/CopyMove.h"
#include "platform/linux/PathAt.h"

#include <string>

namespace trelin::platform {

// Copies the entry `sourceName` of `sourceFolder` to `destinationName` in `destinationFolder`
// through a file that has no name (O_TMPFILE) until it is whole on disk, so a copy cut short by
// a crash or a signal leaves nothing behind; where the file system cannot make one, through a
// named temporary file that the next opening of the folder removes (see removeStaleTemporaries in
// LinuxTemporaryFile.h).
class LinuxCopyMoveSteps : public CopyMoveSteps {
public:
    LinuxCopyMoveSteps(int sourceFolder, std::string sourceName, int destinationFolder,
                       std::string destinationName);

    Change openSource(FileStamp& opened) override;
    bool createTemporary() override;
    bool copyToTemporary() override;
    bool flushTemporary() override;
    Change publishTemporary() override;
    bool flushDestinationFolder() override;
    Change removeSource(const FileStamp& expected) override;
    void discardTemporary() override;
    void unpublish() override;

protected:
    // The temporary file, open for writing between createTemporary and publishTemporary.
    int temporary() const { return m_temporary.get(); }

private:
    int m_sourceFolder;
    std::string m_sourceName;
    int m_destinationFolder;
    std::string m_destinationName;
    Descriptor m_source;
    Descriptor m_temporary;
    std::string m_temporaryName; // "" for a file without a name
};

} // namespace trelin::platform
