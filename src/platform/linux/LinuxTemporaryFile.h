#pragma once

// Internal to the Linux file services: the temporary files of moves by copy and replacements,
// made relative to open folders, and a file given new content through one.

#include "platform/CopyMove.h"
#include "platform/linux/PathAt.h"

#include <string>
#include <string_view>

namespace trelin::platform {

// Writes the rest of the open file `from` into `to`; false when a read or a write fails.
bool copyContent(int from, int to);

// A new file in `folder` with the permission bits `mode` whatever the umask, open for writing:
// without a name where the file system can make one (`name` then empty), else under a new
// temporary name.
bool createTemporaryFile(int folder, unsigned mode, Descriptor& file, std::string& name);

// Gives the open file without a name the name `name` in `folder`, never replacing.
int linkUnnamed(int file, int folder, const char* name);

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

} // namespace trelin::platform
