#pragma once

#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <functional>
#include <memory>
#include <string>

namespace trelin::testing {

// A folder the real file system holds open, whose file and folder opens pass through a test's
// hooks. Each hook gets the full path the walk knows the entry by and the real open, and may
// act before it, record it or wrap what it gives. The folders opened from it (its subfolders,
// the folder above) are observed through the same hooks.
class ObservedFolder final : public platform::OpenFolder {
public:
    using Opener = std::function<std::unique_ptr<platform::InputFile>()>;
    using OpenHook = std::function<std::unique_ptr<platform::InputFile>(const std::string& path,
                                                                        const Opener& open)>;
    using FolderOpener = std::function<std::unique_ptr<platform::OpenFolder>()>;
    using FolderHook = std::function<std::unique_ptr<platform::OpenFolder>(
        const std::string& folder, const FolderOpener& open)>;

    struct Hooks {
        // Every file opened in the folder. Without it the folder's files may be read ahead.
        OpenHook openFile;
        // Every subfolder opened from the folder; the path ends with the separator.
        FolderHook openSubfolder;
        // Right after the folder was listed.
        std::function<void(const std::string& folder)> afterListing;
        // The folder says its file system keeps no identities a stored digest may be trusted by.
        bool distrustIdentities = false;
    };

    ObservedFolder(std::unique_ptr<platform::OpenFolder> real, std::string folder,
                   std::shared_ptr<const Hooks> hooks)
        : m_real(std::move(real)), m_folder(std::move(folder)), m_hooks(std::move(hooks)) {}

    // `real` observed through `hooks`; nothing when the folder could not be opened.
    static std::unique_ptr<platform::OpenFolder> observe(std::unique_ptr<platform::OpenFolder> real,
                                                         std::string folder,
                                                         std::shared_ptr<const Hooks> hooks) {
        if (!real) {
            return real;
        }
        return std::make_unique<ObservedFolder>(std::move(real), std::move(folder),
                                                std::move(hooks));
    }

    std::optional<std::vector<platform::FolderEntry>> list(unsigned mask) override {
        auto entries = m_real->list(mask);
        if (m_hooks->afterListing) {
            m_hooks->afterListing(m_folder);
        }
        return entries;
    }
    std::unique_ptr<platform::InputFile> openRegularFile(const std::string& name) override {
        if (!m_hooks->openFile) {
            return m_real->openRegularFile(name);
        }
        return m_hooks->openFile(m_folder + name, [&] { return m_real->openRegularFile(name); });
    }
    std::optional<platform::PathInfo> pathInfo(const std::string& name) override {
        return m_real->pathInfo(name);
    }
    bool allowsConcurrentReads() const override {
        return !m_hooks->openFile && m_real->allowsConcurrentReads();
    }
    std::unique_ptr<platform::OpenFolder> openSubfolder(const std::string& name) override {
        std::string path = m_folder + name + platform::PathSeparator;
        const FolderOpener open = [&] { return m_real->openSubfolder(name); };
        auto opened = m_hooks->openSubfolder ? m_hooks->openSubfolder(path, open) : open();
        return observe(std::move(opened), std::move(path), m_hooks);
    }
    std::unique_ptr<platform::OpenFolder> openParent() override {
        const auto cut = m_folder.find_last_of(platform::PathSeparator, m_folder.size() - 2);
        return observe(m_real->openParent(), m_folder.substr(0, cut + 1), m_hooks);
    }
    std::optional<platform::FileIdentity> identity() const override { return m_real->identity(); }
    bool keepsTrustedIdentities() const override {
        return !m_hooks->distrustIdentities && m_real->keepsTrustedIdentities();
    }

private:
    std::unique_ptr<platform::OpenFolder> m_real;
    std::string m_folder; // ends with the separator
    std::shared_ptr<const Hooks> m_hooks;
};

} // namespace trelin::testing
