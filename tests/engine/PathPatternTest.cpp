// The patterns of --kecualikan against paths below the folder scanned.

#include "engine/PathPattern.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::engine {
namespace {

struct PatternCase {
    std::string pattern;
    std::string path;
    bool matches;
};

TEST(PathPattern, MatchesAsTheManualPageSays) {
    const std::vector<PatternCase> cases = {
        // Without "/": the name, at any depth.
        {"*.iso", "disk.iso", true},
        {"*.iso", "a/b/disk.iso", true},
        {"*.iso", "disk.iso.txt", false},
        {"*.iso", "a.iso/inside.txt", false}, // the folder itself matches, not what it holds
        {"node_modules", "node_modules", true},
        {"node_modules", "web/node_modules", true},
        {"node_modules", "node_modules2", false},
        {"node_modules/", "web/node_modules", true}, // a final "/" is ignored
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"*", "anything", true},
        {"", "anything", false},
        // Letter case counts, bytes as they are.
        {"*.ISO", "disk.iso", false},
        {"caf\xc3\xa9", "x/caf\xc3\xa9", true},
        // Sets, negation, ranges, escapes.
        {"[ab].c", "a.c", true},
        {"[ab].c", "c.c", false},
        {"[!ab].c", "c.c", true},
        {"[^ab].c", "a.c", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[]]x", "]x", true},
        {"[x", "[x", true}, // a set never closed is a "[" like any other byte
        {"\\*.txt", "*.txt", true},
        {"\\*.txt", "a.txt", false},
        {"a\\?", "a?", true},
        {"a\\?", "ab", false},
        // "*" and "?" stay within one component.
        {"a*c", "abbbc", true},
        {"a*c", "abbbd", false},
        {"*a*b*c*", "xaybzc", true},
        {"src/*.o", "src/main.o", true},
        {"src/*.o", "src/sub/main.o", false},
        {"src/?", "src/a", true},
        {"src/?/x", "src/ab/x", false},
        // With "/": the whole path below the folder scanned.
        {"build/out", "build/out", true},
        {"build/out", "x/build/out", false},
        {"/build", "build", true},
        {"/build", "x/build", false},
        // "**": any number of folders, none included.
        {"**/cache", "cache", true},
        {"**/cache", "a/b/cache", true},
        {"**/cache", "a/b/cache2", false},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "a/x/y/c", false},
        {"a/**/b", "x/a/b", false},
        {"backup/**", "backup/old", true},
        {"backup/**", "backup/old/deep/file", true},
        {"backup/**", "backup", false}, // what it holds, not the folder
        {"backup/**", "other/backup/old", false},
        {"**", "any/path/at/all", true},
        {"a/**/**/b", "a/b", true},
        {"**/*.log", "x/y/z.log", true},
        {"**/*.log", "z.log", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("pattern \"" + c.pattern + "\" path \"" + c.path + "\"");
        EXPECT_EQ(PathPattern(c.pattern).matches(c.path), c.matches);
    }
}

// Many stars against a long name that almost matches, and "**" over a deep path: the answers
// of a matcher that backtracks without end would never come.
TEST(PathPattern, ManyStarsAndDeepPathsAreAnswered) {
    const std::string name(4000, 'a');
    EXPECT_FALSE(componentMatches("*a*a*a*a*a*a*a*a*a*a*a*a*b", name));
    std::string deep;
    for (int i = 0; i < 200; ++i) {
        deep += "d/";
    }
    deep += "leaf";
    EXPECT_FALSE(PathPattern("**/d/**/d/**/d/**/x").matches(deep));
    EXPECT_TRUE(PathPattern("**/d/**/d/**/leaf").matches(deep));
}

} // namespace
} // namespace trelin::engine
