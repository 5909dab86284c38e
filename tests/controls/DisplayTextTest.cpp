// How the windows turn path bytes into text and text back into path bytes.

#include "controls/DisplayText.h"

#include <gtest/gtest.h>
#include <string>

namespace trelin::controls {
namespace {

TEST(DisplayText, UnicodeNamesGoFromBytesToTextAndBackUnchanged) {
    const struct {
        const char* what;
        std::string bytes;
        QString text;
    } cases[] = {
        {"ascii", "/home/guru/Dokumen/laporan.doc",
         QStringLiteral("/home/guru/Dokumen/laporan.doc")},
        {"greek, cyrillic and chinese",
         "/tmp/\xce\x94\xce\xbf\xce\xba\xce\xb9\xce\xbc\xce\xae-"
         "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb-\xe6\xb5\x8b\xe8\xaf\x95",
         QString::fromUtf16(u"/tmp/Δοκιμή-файл-测试")},
        {"outside the basic plane", "C:\\Data\\\xf0\x9f\x98\x80.txt",
         QString::fromUtf16(u"C:\\Data\\😀.txt")},
        {"latin-1 letters", "caf\xc3\xa9 na\xc3\xafve", QString::fromUtf16(u"café naïve")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(displayText(c.bytes), c.text);
        EXPECT_EQ(pathFromText(c.text), c.bytes);
        EXPECT_EQ(pathFromText(displayText(c.bytes)), c.bytes);
    }
}

// A Linux name in an old 8-bit encoding is no UTF-8: each stray byte shows as U+FFFD and the
// rest of the name stays readable. Typed back, the text gives U+FFFD's own bytes in their place,
// as the file dialogs do for such a name: the windows act on the bytes the walk found instead.
TEST(DisplayText, BytesThatAreNotUtf8ShowAsReplacementCharacters) {
    const struct {
        const char* what;
        std::string bytes;
        QString text;
        std::string typedBack;
    } cases[] = {
        {"latin-1 e acute and two stray bytes", "caf\xe9-\xff\xfe.txt",
         QString::fromUtf16(u"caf\uFFFD-\uFFFD\uFFFD.txt"),
         "caf\xef\xbf\xbd-\xef\xbf\xbd\xef\xbf\xbd.txt"},
        {"an encoded surrogate", "a\xed\xa0\x80z", QString::fromUtf16(u"a\uFFFD\uFFFD\uFFFDz"),
         "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdz"},
        {"a sequence cut short", "ab\xe6\xb5", QString::fromUtf16(u"ab\uFFFD\uFFFD"),
         "ab\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = displayText(c.bytes);
        EXPECT_EQ(shown, c.text);
        EXPECT_EQ(pathFromText(shown), c.typedBack);
    }
}

} // namespace
} // namespace trelin::controls
