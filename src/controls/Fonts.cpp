#include "controls/Fonts.h"

#include <QFileInfo>
#include <QFontDatabase>

namespace trelin::controls {
namespace {

constexpr const char* FontFolder = "/usr/share/wine/fonts/";
constexpr const char* LayoutFontFiles[] = {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"};

// The layouts give points on a 96 dots-per-inch screen; pixel sizes keep the labels the same
// size on every screen, as their fixed boxes need.
int pixelSize(double points) {
    return static_cast<int>(points * 96.0 / 72.0 + 0.5);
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
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize(points));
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
