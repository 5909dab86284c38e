#pragma once

#include "platform/FileSystem.h"

namespace trelin::platform {

// FileSystem over the Linux calls: readdir with the entry types it reports, lstat where they are
// missing, and open with O_NOFOLLOW and O_NONBLOCK so that nothing but a regular file is ever read.
// Every operation but canonicalFolder and programFolder works at any depth: a path longer than
// PATH_MAX is reached relative to its parent folder, opened piece by piece (PathAt).
class LinuxFileSystem : public FileSystem {
public:
    // Holds the folder's descriptor: its entries are opened and examined with the *at calls.
    std::unique_ptr<OpenFolder> openFolder(const std::string& folder) override;
    // One path walk that refuses every link (openat2 with RESOLVE_NO_SYMLINKS where the kernel
    // has it, else folder by folder with O_NOFOLLOW), then the folder itself with O_NOFOLLOW.
    std::unique_ptr<OpenFolder> openFolderWithoutLinks(const std::string& folder) override;
    // A quarter of the soft limit on open descriptors, at least 16.
    std::size_t foldersHeldOpen() const override;
    std::optional<std::vector<FolderEntry>> listFolder(const std::string& folder,
                                                       unsigned mask) override;
    std::optional<PathInfo> pathInfo(const std::string& path) override;
    std::unique_ptr<InputFile> openRegularFile(const std::string& path, LinkPolicy links) override;
    std::optional<FileStamp> stampFollowingLinks(const std::string& path) override;
    // Kept by the kernel (inotify) for a path without links once the program has called
    // enableFileChangeSignals(); see LinuxFileWatch.h.
    std::unique_ptr<FileWatch> watchFile(const std::string& path) override;
    std::optional<std::string> canonicalFolder(const std::string& path) override;
    std::string programFolder() override;
    OwnFolderOpening openOwnFolder(const std::string& path, unsigned mode) override;
    std::unique_ptr<AppendFile> openAppendFile(const std::string& path, unsigned mode) override;
    std::optional<FileIdentity> ownFolderIdentity(const std::string& path) override;
    // Each folder opened relative to the one above (O_NOFOLLOW) and made with mkdirat, with
    // exactly `mode`, whatever the umask.
    std::optional<std::vector<std::string>> makeFolders(const std::string& path,
                                                        unsigned mode) override;
    // Through a hold folder beside the file (see removeIfSame in LinuxSafeRemove.h).
    Change deleteFile(const std::string& path, const FileStamp& expected) override;
    bool saveFile(const std::string& path, std::string_view content) override;
    // From the journal of hold folders in the user's state folder (LinuxHoldJournal.h).
    void recoverInterruptedRemovals() override;
};

} // namespace trelin::platform
