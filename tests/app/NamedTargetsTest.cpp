// The folders and files named on the command line, sorted into targets and refusals.

#include "app/NamedTargets.h"

#include "platform/NativeServices.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace trelin::app {
namespace {

using testing::TempDir;

TEST(NamedTargets, FoldersAndFilesAreTargetsWithoutLinksTheRestRefused) {
    TempDir tree;
    const std::string folder = tree.makeFolder("folder");
    const std::string file = tree.write("folder/file.exe", "MZ");
    std::filesystem::create_symlink(folder, tree / "link-to-folder");
    std::filesystem::create_symlink(file, tree / "link-to-file");
    std::filesystem::create_symlink(tree / "nowhere", tree / "dangling");
    ASSERT_EQ(::mkfifo((tree / "fifo").c_str(), 0600), 0);
    const auto cwd = std::filesystem::current_path().string();

    const struct {
        std::string path;
        std::optional<std::string> target; // nothing: refused
    } cases[] = {
        {folder, folder},
        {folder + "/", folder},
        {file, file},
        // A link to a folder leads there, as in the folder dialog; the folders of a file too.
        {tree / "link-to-folder", folder},
        {tree / "link-to-folder/file.exe", file},
        {tree / "folder/../folder/file.exe", file},
        {".", cwd},
        // A file is examined only as itself, never through a link.
        {tree / "link-to-file", std::nullopt},
        {tree / "dangling", std::nullopt},
        {tree / "missing", std::nullopt},
        {tree / "fifo", std::nullopt},
        {tree / "folder/file.exe/", std::nullopt},
        {"", std::nullopt},
    };
    platform::NativeFileSystem files;
    std::vector<std::string> paths;
    std::vector<std::string> targets;
    std::vector<std::string> refused;
    for (const auto& entry : cases) {
        paths.push_back(entry.path);
        (entry.target ? targets : refused).push_back(entry.target.value_or(entry.path));
    }
    const auto named = namedTargets(files, paths);
    EXPECT_EQ(named.targets, targets);
    EXPECT_EQ(named.refused, refused);
}

} // namespace
} // namespace trelin::app
