#pragma once

// Internal to the Linux file services: the steps of a move by copy, relative to open folders.

#include "platform/CopyMove.h"
#include "platform/linux/PathAt.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace trelin::platform {

// Removes the entry `name` of `folder` when it is still the version `expected` of the file that
// was examined. The entry is first renamed into a private folder made beside it (a hold folder,
// noted in the journal of LinuxHoldJournal.h), checked there and removed there, so that no
// rename between the check and the removal, by anyone, can put another file in its place; one
// that changed is put back.
Change removeIfSame(int folder, const std::string& name, const FileStamp& expected);

// The steps of removeIfSame at which a test may change the entry at the exact moment; nothing is
// called in the program. Checked: the entry matched the stamp and nothing has moved yet. Held:
// what stood at the name is in the hold folder and not yet checked there.
enum class RemovalStep : std::uint8_t { Checked, Held };
using RemovalStepHook = std::function<void(RemovalStep step, const std::string& name)>;
void setRemovalStepHook(RemovalStepHook hook);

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

// Gives the entry `name` of `folder` new content (see replaceThroughTemporary), in a new file with
// the permission bits `mode`: written without a name (O_TMPFILE), linked under a temporary name
// once flushed and renamed over `name`; where the file system cannot make a file without a name,
// named from the start. A crash leaves at most a temporary name, which the next opening of the
// folder removes (removeStaleTemporaries).
class LinuxReplaceSteps : public ReplaceSteps {
public:
    // The new content is `content`, which must outlive the steps.
    LinuxReplaceSteps(int folder, std::string name, unsigned mode, std::string_view content);
    // The new content is the rest of the open file `source`.
    LinuxReplaceSteps(int folder, std::string name, unsigned mode, int source);

    bool createTemporary() override;
    bool fillTemporary() override;
    bool flushTemporary() override;
    bool replaceWithTemporary() override;
    bool flushFolder() override;
    void discardTemporary() override;

private:
    int m_folder;
    std::string m_name;
    unsigned m_mode;
    std::string_view m_content;
    int m_source = -1;
    Descriptor m_temporary;
    std::string m_temporaryName; // "" while the file has no name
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
