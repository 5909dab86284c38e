#include "engine/StatusText.h"

#include "support/Joined.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::engine {
namespace {

using trelin::testing::joined;

std::string repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

const std::string e = "\xC3\xA9"; // é, two bytes in UTF-8

struct StatusCase {
    std::string what;
    std::string folder;
    std::string name;
    char separator;
    std::string expected;
};

TEST(EngineStatusText, ShowsShortPathsWholeAndShortensLongOnes) {
    const std::string longFolder = "/home/trelin/Documents/Projects/Archive/2011/";
    const std::string windowsFolder = "C:\\Program Files\\Common Files\\System\\Ole DB\\Data\\";
    const std::string name52 = repeat("n", 48) + ".exe";
    const std::vector<StatusCase> cases = {
        {"37 characters", "/home/trelin/Documents/", "laporan-11.exe", '/',
         "/home/trelin/Documents/laporan-11.exe"},
        {"exactly 50 characters", "/home/trelin/Documents/", "abcdefghijklmnopqrstuvw.exe", '/',
         "/home/trelin/Documents/abcdefghijklmnopqrstuvw.exe"},
        {"51 characters", "/home/trelin/Documents/", "abcdefghijklmnopqrstuvwx.exe", '/',
         "/home/.../...nopqrstuvwx.exe"},
        {"long folder, short name", longFolder, "setup.exe", '/', "/home/.../setup.exe"},
        {"name of 14 characters", longFolder, "abcdefghij.exe", '/', "/home/.../abcdefghij.exe"},
        {"name of 15 characters", longFolder, "abcdefghijk.exe", '/',
         "/home/.../...abcdefghijk.exe"},
        {"separator exactly at character 4", joined("/ab/", repeat("x", 50), "/"), "setup.exe", '/',
         "/ab/.../setup.exe"},
        {"separator only before character 4", joined("/a/bb/", repeat("c", 50), "/"), "setup.exe",
         '/', "/a/bb/.../setup.exe"},
        {"root folder, 52-character name", "/", name52, '/', ".../...nnnnnnnnnnn.exe"},
        {"drive folder, short name", windowsFolder, "setup.exe", '\\',
         "C:\\Program Files\\...\\setup.exe"},
        {"drive folder, long name", windowsFolder, "averyverylongname.exe", '\\',
         "C:\\Program Files\\...\\...erylongname.exe"},
        {"drive root, 52-character name", "C:\\", name52, '\\', "...\\...nnnnnnnnnnn.exe"},
        // Characters are code points, not bytes.
        {"50 code points in 99 bytes", "/", repeat(e, 49), '/', joined("/", repeat(e, 49))},
        {"long name of two-byte characters", longFolder, repeat(e, 20) + ".exe", '/',
         joined("/home/.../...", repeat(e, 11), ".exe")},
        {"name of 14 two-byte characters", longFolder, repeat(e, 14), '/',
         joined("/home/.../", repeat(e, 14))},
        {"two-byte character before character 4", joined("/", e, "/ab/", repeat("c", 50), "/"),
         "setup.exe", '/', joined("/", e, "/ab/.../setup.exe")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusText(c.folder, c.name, c.separator), c.expected) << c.what;
    }
}

} // namespace
} // namespace trelin::engine
