#pragma once

#include "platform/NativeServices.h"

#include <set>
#include <string>

namespace trelin::testing {

// The real file system, except that the operations a test names fail for the paths it names.
// CI runs as root, where permissions never stop a delete or a move: faults come from here.
class FaultyFileSystem : public platform::NativeFileSystem {
public:
    std::set<std::string> failDelete; // paths whose delete fails
    std::set<std::string> failMove;   // sources whose move fails
    bool failMakeFolder = false;
    int makeFolderCalls = 0;

    platform::Change makeFolder(const std::string& path, unsigned mode) override {
        ++makeFolderCalls;
        return failMakeFolder ? platform::Change::Failed
                              : platform::NativeFileSystem::makeFolder(path, mode);
    }
    platform::Change deleteFile(const std::string& path) override {
        return failDelete.contains(path) ? platform::Change::Failed
                                         : platform::NativeFileSystem::deleteFile(path);
    }
    platform::Change moveFile(const std::string& source, const std::string& destination,
                              unsigned mode) override {
        return failMove.contains(source)
                   ? platform::Change::Failed
                   : platform::NativeFileSystem::moveFile(source, destination, mode);
    }
};

} // namespace trelin::testing
