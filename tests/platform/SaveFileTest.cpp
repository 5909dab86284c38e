// The save of a file the user chose (a report), on the real file system: a new file or one
// replaced whole, mode 0600, a link at the name replaced and its target left as it was, and a
// save that cannot be done leaving everything as it was.

#include "platform/linux/LinuxFileSystem.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using trelin::testing::fileMode;
using trelin::testing::namesIn;
using trelin::testing::readFileBytes;
using trelin::testing::TempDir;

TEST(SaveFile, WritesTheChosenFileWholeAndNeverThroughALink) {
    const struct {
        const char* label;
        // Makes what stands at the chosen name; returns the path to choose.
        std::string (*prepare)(const TempDir& folder);
        bool saved;
    } cases[] = {
        {"NewFile", [](const TempDir& folder) { return folder / "laporan.txt"; }, true},
        {"ReplacesAFile",
         [](const TempDir& folder) { return folder.write("laporan.txt", "lama, lebih panjang"); },
         true},
        {"ReplacesALinkNotItsTarget",
         [](const TempDir& folder) {
             folder.write("sasaran.txt", "milik orang lain");
             fs::create_symlink(folder / "sasaran.txt", folder / "laporan.txt");
             return folder / "laporan.txt";
         },
         true},
        {"ReplacesADanglingLink",
         [](const TempDir& folder) {
             fs::create_symlink(folder / "tak-ada/sasaran.txt", folder / "laporan.txt");
             return folder / "laporan.txt";
         },
         true},
        {"AFolderAtTheName",
         [](const TempDir& folder) {
             folder.write("laporan.txt/isi", "tetap");
             return folder / "laporan.txt";
         },
         false},
        {"AMissingFolder", [](const TempDir& folder) { return folder / "tak-ada/laporan.txt"; },
         false},
        {"NoName", [](const TempDir& folder) { return folder.path() + "/"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir folder;
        const std::string chosen = c.prepare(folder);
        const auto before = namesIn(folder.path());
        trelin::platform::LinuxFileSystem files;

        EXPECT_EQ(files.saveFile(chosen, "Laporan Pemeriksaan\n"), c.saved);

        if (c.saved) {
            EXPECT_FALSE(fs::is_symlink(chosen));
            EXPECT_EQ(readFileBytes(chosen), "Laporan Pemeriksaan\n");
            EXPECT_EQ(fileMode(chosen), 0600U);
            for (const auto& name : namesIn(folder.path())) {
                EXPECT_TRUE(name == "laporan.txt" || name == "sasaran.txt")
                    << name << ": no temporary file is left";
            }
        } else {
            EXPECT_EQ(namesIn(folder.path()), before) << "nothing is left of the new file";
        }
        if (fs::exists(folder / "sasaran.txt")) {
            EXPECT_EQ(readFileBytes(folder / "sasaran.txt"), "milik orang lain");
        }
        if (fs::is_directory(folder / "laporan.txt")) {
            EXPECT_EQ(readFileBytes(folder / "laporan.txt/isi"), "tetap");
        }
    }
}

} // namespace
