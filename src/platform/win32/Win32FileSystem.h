#pragma once

#include "platform/FileSystem.h"

namespace trelin::platform {

// FileSystem over the wide Win32 calls. Paths are UTF-8 inside the program and go to the system
// in their literal "\\?\" form (any length; "CON" or "name." is a file like any other). Hidden,
// system and directory attributes filter the listings as the mask asks; junctions and symbolic
// links are never entered and never opened unless links are to be followed.
class Win32FileSystem : public FileSystem {
public:
    // Holds the folder's handle: it is listed through it and its entries are opened relative to
    // it (NtCreateFile with the handle as the root), never through a reparse point.
    std::unique_ptr<OpenFolder> openFolder(const std::string& folder) override;
    // Opens the folder and lists it as its OpenFolder does.
    std::optional<std::vector<FolderEntry>> listFolder(const std::string& folder,
                                                       unsigned mask) override;
    std::optional<PathInfo> pathInfo(const std::string& path) override;
    std::unique_ptr<InputFile> openRegularFile(const std::string& path, LinkPolicy links) override;
    std::optional<FileStamp> stampFollowingLinks(const std::string& path) override;
    std::optional<std::string> canonicalFolder(const std::string& path) override;
    std::string programFolder() override;
    // Made if missing; held open without sharing its deletion, so it cannot be renamed or
    // swapped while files are moved into it. Its owner is not checked here.
    OwnFolderOpening openOwnFolder(const std::string& path, unsigned mode) override;
    std::unique_ptr<AppendFile> openAppendFile(const std::string& path, unsigned mode) override;
    std::optional<FileIdentity> ownFolderIdentity(const std::string& path) override;
    // Each folder opened relative to the one above, never through a junction or symbolic link,
    // and made there when missing; `mode` is not kept (folders have no such bits here).
    std::optional<std::vector<std::string>> makeFolders(const std::string& path,
                                                        unsigned mode) override;
    Change deleteFile(const std::string& path, const FileStamp& expected) override;
    bool saveFile(const std::string& path, std::string_view content) override;
};

} // namespace trelin::platform
