#pragma once

#include "platform/NativeServices.h"

#include <set>
#include <string>
#include <vector>

namespace trelin::testing {

// The real file system, except that the operations a test names fail for the paths it names.
// CI runs as root, where permissions never stop a delete or a move: faults come from here.
// A failing operation changes nothing, as if it had stopped before its first step.
class FaultyFileSystem : public platform::NativeFileSystem {
public:
    std::set<std::string> failDelete;      // paths whose delete fails
    std::set<std::string> failMove;        // sources whose move into an own folder fails
    std::set<std::string> failReplace;     // entries of an own folder whose replaceFile fails
    std::set<std::string> failRemove;      // entries of an own folder whose remove fails
    std::set<std::string> failMoveOut;     // entries of an own folder whose moveOut fails
    std::set<std::string> failMakeFolders; // paths whose makeFolders fails
    bool failOwnFolder = false;            // every own folder is unusable
    bool failLock = false;                 // no own folder's lock can be had
    bool failAppends = false;              // the files made in an own folder take no byte
    int ownFolderOpenings = 0;
    int moveHereCalls = 0;                // moves into an own folder asked for
    std::vector<std::string> openedFiles; // every path given to openRegularFile

    std::unique_ptr<platform::InputFile> openRegularFile(const std::string& path,
                                                         platform::LinkPolicy links) override {
        openedFiles.push_back(path);
        return platform::NativeFileSystem::openRegularFile(path, links);
    }

    platform::OwnFolderOpening openOwnFolder(const std::string& path, unsigned mode) override {
        ++ownFolderOpenings;
        if (failOwnFolder) {
            return {nullptr, platform::OwnFolderProblem::Unusable};
        }
        auto opened = platform::NativeFileSystem::openOwnFolder(path, mode);
        if (opened.folder) {
            opened.folder = std::make_unique<FaultyOwnFolder>(std::move(opened.folder), *this);
        }
        return opened;
    }
    platform::Change deleteFile(const std::string& path,
                                const platform::FileStamp& expected) override {
        return failDelete.contains(path) ? platform::Change::Failed
                                         : platform::NativeFileSystem::deleteFile(path, expected);
    }
    std::optional<std::vector<std::string>> makeFolders(const std::string& path,
                                                        unsigned mode) override {
        return failMakeFolders.contains(path) ? std::nullopt
                                              : platform::NativeFileSystem::makeFolders(path, mode);
    }

private:
    class RefusingFile : public platform::AppendFile {
    public:
        bool append(std::string_view) override { return false; }
        bool sync() override { return false; }
    };

    class FaultyOwnFolder : public platform::OwnFolder {
    public:
        FaultyOwnFolder(std::unique_ptr<platform::OwnFolder> real, FaultyFileSystem& faults)
            : m_real(std::move(real)), m_faults(faults) {}

        platform::Change moveHere(const std::string& source, const platform::FileStamp& expected,
                                  const std::string& name, unsigned mode) override {
            ++m_faults.moveHereCalls;
            return m_faults.failMove.contains(source)
                       ? platform::Change::Failed
                       : m_real->moveHere(source, expected, name, mode);
        }
        std::optional<std::vector<platform::FolderEntry>> list() override { return m_real->list(); }
        std::optional<platform::PathInfo> info(const std::string& name) override {
            return m_real->info(name);
        }
        bool knownAbsent(const std::string& name) override { return m_real->knownAbsent(name); }
        std::unique_ptr<platform::FolderLock> lock(const std::string& name) override {
            return m_faults.failLock ? nullptr : m_real->lock(name);
        }
        std::optional<std::string> readSmallFile(const std::string& name,
                                                 std::size_t limit) override {
            return m_real->readSmallFile(name, limit);
        }
        bool replaceFile(const std::string& name, std::string_view content) override {
            return !m_faults.failReplace.contains(name) && m_real->replaceFile(name, content);
        }
        std::unique_ptr<platform::AppendFile> createFile(const std::string& name,
                                                         unsigned mode) override {
            auto made = m_real->createFile(name, mode);
            return made && m_faults.failAppends ? std::make_unique<RefusingFile>()
                                                : std::move(made);
        }
        platform::Change remove(const std::string& name,
                                const platform::FileStamp& expected) override {
            return m_faults.failRemove.contains(name) ? platform::Change::Failed
                                                      : m_real->remove(name, expected);
        }
        platform::Change moveOut(const std::string& name, const platform::FileStamp& expected,
                                 const std::string& destination,
                                 const platform::RestoredFacts& facts) override {
            return m_faults.failMoveOut.contains(name)
                       ? platform::Change::Failed
                       : m_real->moveOut(name, expected, destination, facts);
        }

    private:
        std::unique_ptr<platform::OwnFolder> m_real;
        FaultyFileSystem& m_faults;
    };
};

} // namespace trelin::testing
