// trelin-render-icons OUTPUT_FOLDER: writes the program icon for the desktop as
// hicolor/SIZExSIZE/apps/NAME.png at the usual sizes and hicolor/scalable/apps/NAME.svg, drawn
// by the same code as the icon of the windows. Run at build time on the offscreen platform.

#include "controls/Artwork.h"
#include "platform/ProgramGuard.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

namespace {

constexpr const char* IconName = "example.trelin.Antivirus";

bool writePng(const QString& root, int size) {
    const QString folder = root + QStringLiteral("/hicolor/%1x%1/apps").arg(size);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before the icon is painted over
    // it.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        trelin::controls::paintProgramIcon(painter, size);
    }
    // Saving does not create folders, so mkpath comes first; it also succeeds when the folder
    // already exists.
    return QDir().mkpath(folder) &&
           image.save(folder + QLatin1Char('/') + QLatin1String(IconName) + ".png", "PNG");
}

bool writeSvg(const QString& root) {
    constexpr int Size = 128;
    const QString folder = root + QStringLiteral("/hicolor/scalable/apps");
    if (!QDir().mkpath(folder)) {
        return false;
    }
    QSvgGenerator svg;
    svg.setFileName(folder + QLatin1Char('/') + QLatin1String(IconName) + ".svg");
    svg.setSize(QSize(Size, Size));
    // With the view box equal to the size, one painter unit is one unit of the 128 by 128 drawing.
    svg.setViewBox(QRect(0, 0, Size, Size));
    svg.setTitle(QStringLiteral("Trelin Antivirus"));
    QPainter painter;
    // Calling begin explicitly gives a result to test, for instance when the output file cannot be
    // opened.
    if (!painter.begin(&svg)) {
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    trelin::controls::paintProgramIcon(painter, Size);
    return painter.end();
}

int run(int argc, char** argv) {
    // Built before the count is checked, because Qt takes the options it knows out of argc and
    // argv: with "-platform offscreen OUTPUT_FOLDER", argc is 2 afterwards.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: trelin-render-icons OUTPUT_FOLDER\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // The first failure stops the run with exit code 1, leaving the sizes already written in
    // place; wrong usage gives 2.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        if (!writePng(root, size)) {
            std::fprintf(stderr, "trelin-render-icons: cannot write the %d px icon\n", size);
            return 1;
        }
    }
    if (!writeSvg(root)) {
        std::fprintf(stderr, "trelin-render-icons: cannot write the SVG icon\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return trelin::platform::runGuarded("trelin-render-icons", [&] { return run(argc, argv); });
}
