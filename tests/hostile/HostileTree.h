#pragma once

// Builds hostile trees for real, with calls relative to an open folder, so that a tree may go
// deeper than PATH_MAX and a folder of twenty thousand files costs one call per file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace trelin::hostile {

// One folder of a tree being built, held open.
class TreeFolder {
public:
    // Opens an existing folder.
    explicit TreeFolder(const std::string& path);
    TreeFolder(TreeFolder&& other) noexcept;
    TreeFolder& operator=(TreeFolder&& other) noexcept;
    TreeFolder(const TreeFolder&) = delete;
    TreeFolder& operator=(const TreeFolder&) = delete;
    ~TreeFolder();

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string operator/(std::string_view name) const;

    // Makes (unless it is there) and opens a subfolder.
    TreeFolder folder(std::string_view name) const;
    // Each of these makes one entry and returns its full path; they throw when they cannot.
    std::string file(std::string_view name, std::string_view content) const;
    std::string sparseFile(std::string_view name, std::uint64_t length,
                           std::string_view head) const;
    std::string link(std::string_view name, std::string_view target) const;
    std::string fifo(std::string_view name) const;
    // A UNIX socket left behind after its descriptor is closed. The folder's path must be short
    // enough for a socket address.
    std::string socket(std::string_view name) const;
    // A device node; false when this process may not make one.
    bool device(std::string_view name, dev_t device) const;
    void setMode(std::string_view name, mode_t mode) const;

    // What the folder holds now, never following a link: at any depth, where the path-based
    // helpers of the other tests stop at PATH_MAX.
    bool has(std::string_view name) const;
    bool isLink(std::string_view name) const;
    mode_t mode(std::string_view name) const; // permission bits; 0 when there is no such entry
    std::string content(std::string_view name) const; // throws when it cannot be read

private:
    TreeFolder() = default;

    int m_fd = -1;
    std::string m_path;
};

// Removes a tree of any depth and width holding one descriptor at a time, whatever the modes
// of its folders (as their owner or root).
void removeTree(const std::string& path);

} // namespace trelin::hostile
