#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::testing {

// A fresh folder for one test, removed afterwards unless the test failed: then it is kept and
// its path printed, so the tree can be looked at.
class TempDir {
public:
    explicit TempDir(std::string_view parent = {});
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    // The folder, absolute and without links, without a trailing separator, written as the
    // platform's file services write it (UTF-8; "\\" between components on Windows).
    const std::string& path() const { return m_path; }
    // path(), the separator and relative, whose "/" become the platform's separator
    std::string operator/(std::string_view relative) const;

    // Writes a file (making its folders), returning its full path.
    std::string write(std::string_view relative, std::string_view content) const;
    // Makes a folder and its parents, returning its full path.
    std::string makeFolder(std::string_view relative) const;
    // A file of `length` bytes that holds `content` at its start and is sparse after it.
    std::string writeSparse(std::string_view relative, std::uint64_t length,
                            std::string_view content = {}) const;

private:
    std::string m_path;
};

// A UTF-8 path for std::filesystem, which takes a plain string in the ANSI code page on Windows.
std::filesystem::path nativePath(std::string_view utf8);
// The UTF-8 text of a std::filesystem path.
std::string utf8Path(const std::filesystem::path& path);

// Reads a whole file as bytes; throws when it cannot.
std::string readFileBytes(const std::string& path);

// The permission bits of what a path names, not following a link; 0 when it is not there.
// POSIX only.
unsigned fileMode(const std::string& path);

// Whether the path names anything, a dangling link included.
bool pathExists(const std::string& path);

// The names in a folder, sorted by their bytes; none when it cannot be listed.
std::vector<std::string> namesIn(const std::string& folder);

} // namespace trelin::testing
