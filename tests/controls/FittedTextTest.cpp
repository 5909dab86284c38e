// How a one-line status gives way to its label's width: a named path first, then the middle.

#include "controls/FittedText.h"

#include <QFont>
#include <gtest/gtest.h>

namespace trelin::controls {
namespace {

// Both the expected widths and the calls under test measure with this one font, so a width
// computed here is a boundary for fittedText too. The size is in pixels, so it does not depend on
// the screen's resolution.
QFontMetrics metrics() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    return QFontMetrics(font);
}

int widthOf(const QString& text) {
    return metrics().horizontalAdvance(text);
}

TEST(FittedText, APathGivesWayFolderByFolderKeepingItsFirstFolderAndItsLastName) {
    const QString path = QStringLiteral("/home/administrator.sekolah/Dokumen/Karantina/");
    const QString text = QStringLiteral("1 virus telah dipindahkan ke folder '") + path +
                         QStringLiteral("' ... 1 gagal.");
    // Puts a shortened path back into the same sentence, so an expected result differs from the
    // full text in the path alone.
    const auto outcome = [](const char* folder) {
        return QStringLiteral("1 virus telah dipindahkan ke folder '") + QString::fromUtf8(folder) +
               QStringLiteral("' ... 1 gagal.");
    };
    // Each width sits on a boundary: exactly the width of a result still gives that result, and
    // one pixel less forces the next step. First "administrator.sekolah" turns into "...", then
    // "Dokumen" joins it, while "/home" and "Karantina/" stay.
    const struct {
        const char* name;
        int width;
        QString expected;
    } cases[] = {
        {"wide enough", widthOf(text), text},
        {"one folder too narrow", widthOf(text) - 1, outcome("/home/.../Dokumen/Karantina/")},
        {"the last two names fit", widthOf(outcome("/home/.../Dokumen/Karantina/")),
         outcome("/home/.../Dokumen/Karantina/")},
        {"only the last name fits", widthOf(outcome("/home/.../Dokumen/Karantina/")) - 1,
         outcome("/home/.../Karantina/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fittedText(text, path, metrics(), c.width, QLatin1Char('/')).toStdString(),
                  c.expected.toStdString());
    }
}

TEST(FittedText, TooNarrowEvenSoTheBeginningGivesWayAndTheCountsStayWhole) {
    const struct {
        const char* name;
        QString text;
        QString path;
    } cases[] = {
        {"a path shortened as far as it goes",
         QStringLiteral("1 virus telah dipindahkan ke folder '/home/administrator.sekolah/"
                        "Karantina/' ... 2 gagal."),
         QStringLiteral("/home/administrator.sekolah/Karantina/")},
        {"no path named", QStringLiteral("Pemeriksaan selesai, tak ada virus ditemukan. 2 gagal."),
         QString()},
        {"a path the text does not name", QStringLiteral("Pemeriksaan selesai. 2 gagal."),
         QStringLiteral("/home/lain/Karantina/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Half the width is too little even for "/home/.../Karantina/" in its sentence, so
        // shortening the path cannot be enough.
        const int width = widthOf(c.text) / 2;
        const QString fitted = fittedText(c.text, c.path, metrics(), width, QLatin1Char('/'));
        // The exact cut depends on the glyph widths, so only its limits are checked: the result
        // fits, and both the last count and the first three characters survive.
        EXPECT_LE(widthOf(fitted), width) << fitted.toStdString();
        EXPECT_TRUE(fitted.endsWith(QStringLiteral("2 gagal."))) << fitted.toStdString();
        EXPECT_TRUE(fitted.startsWith(c.text.left(3))) << fitted.toStdString();
    }
}

TEST(FittedText, AWindowsPathGivesWayAtItsOwnSeparator) {
    const QString path = QStringLiteral("C:\\Users\\administrator.sekolah\\Karantina\\");
    const QString text = QStringLiteral("'") + path + QStringLiteral("' 1 gagal.");
    // The drive and the first folder stay, as "/home" does with the empty piece before its slash.
    // The width passed is exactly this result's, so the full path cannot fit.
    const QString expected = QStringLiteral("'C:\\Users\\...\\Karantina\\' 1 gagal.");
    EXPECT_EQ(fittedText(text, path, metrics(), widthOf(expected), QLatin1Char('\\')).toStdString(),
              expected.toStdString());
}

} // namespace
} // namespace trelin::controls
