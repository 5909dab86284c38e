// The Linux steps of a move by copy (moveByCopy in CopyMove.h), for a file on another file
// system than its destination or one with other names: the source opened never through a link,
// copied into a temporary file of the destination's folder, published under the final name
// never replacing, and removed only while it is still the examined file.

#include "platform/linux/LinuxCopyMove.h"

#include "platform/linux/LinuxFileStatus.h"
#include "platform/linux/LinuxSafeRemove.h"
#include "platform/linux/LinuxTemporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace trelin::platform {

LinuxCopyMoveSteps::LinuxCopyMoveSteps(int sourceFolder, std::string sourceName,
                                       int destinationFolder, std::string destinationName)
    : m_sourceFolder(sourceFolder), m_sourceName(std::move(sourceName)),
      m_destinationFolder(destinationFolder), m_destinationName(std::move(destinationName)) {}

Change LinuxCopyMoveSteps::openSource(FileStamp& opened) {
    // O_NONBLOCK: a source swapped for a FIFO must not hang the open; its stamp then tells.
    m_source = Descriptor(::openat(m_sourceFolder, m_sourceName.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!m_source.valid()) {
        return errno == ELOOP ? Change::Changed : missingOrFailed();
    }
    struct stat status {};
    if (::fstat(m_source.get(), &status) != 0) {
        return Change::Failed;
    }
    opened = stampOfStatus(status);
    return S_ISREG(status.st_mode) ? Change::Done : Change::Changed;
}

bool LinuxCopyMoveSteps::createTemporary() {
    return createTemporaryFile(m_destinationFolder, 0600, m_temporary, m_temporaryName);
}

bool LinuxCopyMoveSteps::copyToTemporary() {
    return copyContent(m_source.get(), m_temporary.get());
}

bool LinuxCopyMoveSteps::flushTemporary() {
    return ::fsync(m_temporary.get()) == 0;
}

Change LinuxCopyMoveSteps::publishTemporary() {
    int published = -1;
    if (m_temporaryName.empty()) {
        published = linkUnnamed(m_temporary.get(), m_destinationFolder, m_destinationName.c_str());
    } else {
        published = ::renameat2(m_destinationFolder, m_temporaryName.c_str(), m_destinationFolder,
                                m_destinationName.c_str(), RENAME_NOREPLACE);
    }
    if (published != 0) {
        return errno == EEXIST ? Change::Exists : Change::Failed;
    }
    m_temporaryName.clear();
    if (!m_temporary.close()) {
        unpublish();
        return Change::Failed;
    }
    return Change::Done;
}

bool LinuxCopyMoveSteps::flushDestinationFolder() {
    return ::fsync(m_destinationFolder) == 0;
}

Change LinuxCopyMoveSteps::removeSource(const FileStamp& expected) {
    m_source.close();
    return removeIfSame(m_sourceFolder, m_sourceName, expected);
}

void LinuxCopyMoveSteps::discardTemporary() {
    if (!m_temporaryName.empty()) {
        ::unlinkat(m_destinationFolder, m_temporaryName.c_str(), 0);
        m_temporaryName.clear();
    }
    m_temporary.close();
}

void LinuxCopyMoveSteps::unpublish() {
    ::unlinkat(m_destinationFolder, m_destinationName.c_str(), 0);
}

} // namespace trelin::platform
