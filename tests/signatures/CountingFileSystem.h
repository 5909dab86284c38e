#pragma once

#include "platform/NativeServices.h"

namespace trelin::signatures {

// The machine's file system, counting the files opened and the stamps asked for. With `watched`
// false it watches no file, so a database asks for the stamp at every lookup.
class CountingFileSystem final : public platform::NativeFileSystem {
public:
    explicit CountingFileSystem(bool watched = true) : m_watched(watched) {}

    std::unique_ptr<platform::InputFile> openRegularFile(const std::string& path,
                                                         platform::LinkPolicy links) override {
        ++m_opens;
        return platform::NativeFileSystem::openRegularFile(path, links);
    }
    std::optional<platform::FileStamp> stampFollowingLinks(const std::string& path) override {
        ++m_stamps;
        return platform::NativeFileSystem::stampFollowingLinks(path);
    }
    std::unique_ptr<platform::FileWatch> watchFile(const std::string& path) override {
        return m_watched ? platform::NativeFileSystem::watchFile(path)
                         : FileSystem::watchFile(path);
    }

    int opens() const { return m_opens; }
    int stamps() const { return m_stamps; }

private:
    bool m_watched;
    int m_opens = 0;
    int m_stamps = 0;
};

} // namespace trelin::signatures
