#pragma once

#include "platform/FileSystem.h"

#include <functional>
#include <memory>
#include <string>

namespace trelin::testing {

// A folder the real file system holds open, whose file opens pass through a test's hook: the
// hook gets the entry's full path and the real open, and may act before it, record it or wrap
// the file it gives.
class ObservedFolder final : public platform::OpenFolder {
public:
    using Opener = std::function<std::unique_ptr<platform::InputFile>()>;
    using OpenHook = std::function<std::unique_ptr<platform::InputFile>(const std::string& path,
                                                                        const Opener& open)>;

    ObservedFolder(std::unique_ptr<platform::OpenFolder> real, std::string folder, OpenHook hook)
        : m_real(std::move(real)), m_folder(std::move(folder)), m_hook(std::move(hook)) {}

    // `real` observed through `hook`; nothing when the folder could not be opened.
    static std::unique_ptr<platform::OpenFolder> observe(std::unique_ptr<platform::OpenFolder> real,
                                                         std::string folder, OpenHook hook) {
        if (!real) {
            return real;
        }
        return std::make_unique<ObservedFolder>(std::move(real), std::move(folder),
                                                std::move(hook));
    }

    std::optional<std::vector<platform::FolderEntry>> list(unsigned mask) override {
        return m_real->list(mask);
    }
    std::unique_ptr<platform::InputFile> openRegularFile(const std::string& name) override {
        return m_hook(m_folder + name, [&] { return m_real->openRegularFile(name); });
    }
    std::optional<platform::PathInfo> pathInfo(const std::string& name) override {
        return m_real->pathInfo(name);
    }

private:
    std::unique_ptr<platform::OpenFolder> m_real;
    std::string m_folder; // ends with the separator
    OpenHook m_hook;
};

} // namespace trelin::testing
