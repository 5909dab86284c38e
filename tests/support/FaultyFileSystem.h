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
    std::set<std::string> failMove;   // sources whose move into an own folder fails
    bool failOwnFolder = false;       // every own folder is unusable
    int ownFolderOpenings = 0;

    platform::OwnFolderOpening openOwnFolder(const std::string& path, unsigned mode) override {
        ++ownFolderOpenings;
        if (failOwnFolder) {
            return {nullptr, platform::OwnFolderProblem::Unusable};
        }
        auto opened = platform::NativeFileSystem::openOwnFolder(path, mode);
        if (opened.folder) {
            opened.folder = std::make_unique<FaultyOwnFolder>(std::move(opened.folder), failMove);
        }
        return opened;
    }
    platform::Change deleteFile(const std::string& path,
                                const platform::FileStamp& expected) override {
        return failDelete.contains(path) ? platform::Change::Failed
                                         : platform::NativeFileSystem::deleteFile(path, expected);
    }

private:
    class FaultyOwnFolder : public platform::OwnFolder {
    public:
        FaultyOwnFolder(std::unique_ptr<platform::OwnFolder> real,
                        const std::set<std::string>& failMove)
            : m_real(std::move(real)), m_failMove(failMove) {}

        platform::Change moveHere(const std::string& source, const platform::FileStamp& expected,
                                  const std::string& name, unsigned mode) override {
            return m_failMove.contains(source) ? platform::Change::Failed
                                               : m_real->moveHere(source, expected, name, mode);
        }

    private:
        std::unique_ptr<platform::OwnFolder> m_real;
        const std::set<std::string>& m_failMove;
    };
};

} // namespace trelin::testing
