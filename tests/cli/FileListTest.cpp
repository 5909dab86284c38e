// The list of files of --daftar-file: NUL-separated names, each made absolute by its text.

#include "cli/FileList.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(FileList, NamesAreSeparatedByNulAndEmptyOnesNameNothing) {
    trelin::testing::TempDir dir;
    // The s suffix makes a std::string of the whole literal; taken as a plain char pointer, the
    // content would end after "a". The two NULs after "d" enclose an empty name, which the result
    // leaves out.
    const auto list = dir.write("list", "a\0b c\nd\0\0./e\x1b\0last-without-nul"s);
    EXPECT_EQ(trelin::cli::readFileList(list),
              (std::vector<std::string>{"a", "b c\nd", "./e\x1b", "last-without-nul"}));
    EXPECT_EQ(trelin::cli::readFileList(dir.write("empty", "")), std::vector<std::string>{});
    // An empty file gives an empty list, a missing one nullopt, so a caller can tell them apart.
    EXPECT_EQ(trelin::cli::readFileList(dir / "missing"), std::nullopt);
}

TEST(FileList, APathIsMadeAbsoluteByItsTextAlone) {
    struct Case {
        std::string path;
        std::string made;
    };
    // From /work one ".." already reaches the root and further ones stay there, so three still
    // give /above-root.exe.
    const std::vector<Case> cases = {
        {"a.exe", "/work/a.exe"},
        {"./a.exe", "/work/a.exe"},
        {"sub//./deep/../a.exe", "/work/sub/a.exe"},
        {"../up.exe", "/up.exe"},
        {"../../../above-root.exe", "/above-root.exe"},
        {"/abs/./x/../y.exe", "/abs/y.exe"},
        {"/", "/"},
        {"-dash", "/work/-dash"},
        {"name\nwith\x01"
         "bytes",
         "/work/name\nwith\x01"
         "bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trelin::cli::listedPath(c.path, "/work"), c.made) << c.path;
    }
}

} // namespace
