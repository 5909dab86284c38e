#pragma once

// Internal to the Linux file services: the steps of a move by copy, relative to open folders.

#include "platform/CopyMove.h"
#include "platform/linux/PathAt.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace trelin::platform {

// Removes the entry `name` of `folder` when it is still the version `expected` of the file that
// was examined. In a folder that other users may change, the entry is first renamed into a
// private folder made beside it, checked there and removed there, so that no rename between the
// check and the removal can put another file in its place; one that changed is put back.
Change removeIfSame(int folder, const std::string& name, const FileStamp& expected);

// Copies the entry `sourceName` of `sourceFolder` to `destinationName` in `destinationFolder`
// through a file that has no name (O_TMPFILE) until it is whole on disk, so a copy cut short by
// a crash or a signal leaves nothing behind; where the file system cannot make one, through a
// named temporary file that the next opening of the folder removes (see removeStaleTemporaries).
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

private:
    int m_sourceFolder;
    std::string m_sourceName;
    int m_destinationFolder;
    std::string m_destinationName;
    Descriptor m_source;
    Descriptor m_temporary;
    std::string m_temporaryName; // "" for a file without a name
};

// Removes the named temporary files of moves into `folder` whose process has ended.
void removeStaleTemporaries(int folder);

// The stamp of a file from its status.
inline FileStamp stampOfStatus(const struct stat& status) {
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return FileStamp{static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim),
                     nanoseconds(status.st_ctim)};
}

} // namespace trelin::platform
