#include "engine/FileTypeName.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::engine {
namespace {

struct TypeCase {
    std::string name;
    std::string type;
};

TEST(EngineFileTypeName, NamesTheTypeFromTheLastFourCharactersInAnyLetterCase) {
    const std::vector<TypeCase> cases = {
        {"setup.exe", "Application"},
        {"SETUP.EXE", "Application"},
        {"Setup.Exe", "Application"},
        {"screen.scr", "Screen Saver"},
        {"autorun.bat", "MS DOS Batch File"},
        {"photo.jpg", "Image"},
        {"photo.BMP", "Image"},
        {"anim.gif", "Image"},
        {"book.xls", "Ms Excel Document"},
        {"paper.pdf", "Adobe Acrobat Document"},
        {"help.hlp", "Help File"},
        {"letter.doc", "Ms Word Document"},
        {"notes.rtf", "Rich Text Format"},
        {"movie.swf", "Flash Movie"},
        {"movie.fla", "Flash Document"},
        {"readme.txt", "Text Document"},
        {"kernel32.dll", "Dynamic Link Library"},
        {"index.html", "HTML Document"},
        {"backup.zip", "Compressed"},
        // "HTML" carries no dot: any name ending in those letters is HTML.
        {"myhtml", "HTML Document"},
        {"index.htm", "Tak diketahui."},
        {"photo.jpeg", "Tak diketahui."},
        {"a.b", "Tak diketahui."},
        {"", "Tak diketahui."},
        {"Makefile", "Tak diketahui."},
        {"exe", "Tak diketahui."},
        {".exe", "Application"},
        {"backup.tar.zip", "Compressed"},
        {"setup.exe.txt", "Text Document"},
        {"setup.exe ", "Tak diketahui."},
        // Whole paths: only their end counts.
        {"C:\\Windows\\System32\\notepad.exe", "Application"},
        {"/usr/share/doc/README.TXT", "Text Document"},
        {"/home/user/setup.exe/readme", "Tak diketahui."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileTypeName(c.name), c.type) << "name \"" << c.name << "\"";
    }
}

} // namespace
} // namespace trelin::engine
