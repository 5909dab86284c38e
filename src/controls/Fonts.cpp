#include "controls/Fonts.h"

#include <QFileInfo>
#include <QFontDatabase>

namespace trelin::controls {
namespace {

constexpr const char* FontFolder = "/usr/share/wine/fonts/";
constexpr const char* LayoutFontFiles[] = {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"};

// Wine's Tahoma Bold has the strokes of the regular face, only spaced wider, so text set in it
// does not look bold. DejaVu Sans Condensed Bold lays text out within a few percent of Tahoma
// Bold's widths with about 1.6 times the regular face's ink, so the boxes sized for Tahoma Bold
// still hold their texts.
constexpr const char* HeavyBoldFamily = "DejaVu Sans Condensed";

// The layouts give points on a 96 dots-per-inch screen; pixel sizes keep the labels the same
// size on every screen, as their fixed boxes need.
int pixelSize(double points) {
    return static_cast<int>(points * 96.0 / 72.0 + 0.5);
}

QString boldFamily() {
    const QString heavy = QString::fromLatin1(HeavyBoldFamily);
    return QFontDatabase::hasFamily(heavy) ? heavy : QStringLiteral("Tahoma");
}

} // namespace

void loadLayoutFonts() {
    for (const char* file : LayoutFontFiles) {
        const QString path = QString::fromLatin1(FontFolder) + QString::fromLatin1(file);
        if (QFileInfo::exists(path)) {
            QFontDatabase::addApplicationFont(path);
        }
    }
}

QFont tahoma(double points, bool bold) {
    return tahomaPixels(pixelSize(points), bold);
}

QFont tahomaPixels(int pixels, bool bold) {
    QFont font(bold ? boldFamily() : QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont arial(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize(points));
    return font;
}

} // namespace trelin::controls
