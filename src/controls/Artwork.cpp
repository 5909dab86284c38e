/*
 * Draws the program's pictures with QPainter at run time instead of loading image files. The
 * shield and check mark are laid out as fractions of a side length, so one routine serves each
 * icon size and the banner's emblem, while the banner and the pointer use fixed pixel coordinates.
 * QPixmap needs a running QGuiApplication, so create that before asking for a picture.
 */
#include "controls/Artwork.h"

#include "controls/Fonts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace trelin::controls {
namespace {

// A shield outline in a square of side `size` at the origin.
QPainterPath shieldPath(double size) {
    QPainterPath path;
    // Runs clockwise from the top point. The left half mirrors the right around 0.5 (x 0.92
    // against 0.08), so change both together.
    path.moveTo(size * 0.5, size * 0.04);
    path.cubicTo(size * 0.66, size * 0.14, size * 0.82, size * 0.16, size * 0.92, size * 0.16);
    path.cubicTo(size * 0.92, size * 0.58, size * 0.78, size * 0.82, size * 0.5, size * 0.97);
    path.cubicTo(size * 0.22, size * 0.82, size * 0.08, size * 0.58, size * 0.08, size * 0.16);
    path.cubicTo(size * 0.18, size * 0.16, size * 0.34, size * 0.14, size * 0.5, size * 0.04);
    path.closeSubpath();
    return path;
}

} // namespace

// Leaves its own pen and brush set on the painter, and relies on the caller for antialiasing.
void paintProgramIcon(QPainter& painter, double size) {
    QLinearGradient face(0, 0, size, size);
    face.setColorAt(0.0, QColor(40, 70, 200));
    face.setColorAt(1.0, QColor(Navy));
    painter.setPen(QPen(QColor(Green), size / 16.0));
    painter.setBrush(face);
    painter.drawPath(shieldPath(size));

    QPainterPath check;
    check.moveTo(size * 0.28, size * 0.50);
    check.lineTo(size * 0.44, size * 0.66);
    check.lineTo(size * 0.74, size * 0.32);
    painter.setPen(QPen(QColor(Green), size / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the gradient brush would still be set and would fill the open check mark as if
    // it were closed.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
}

QPixmap bannerPicture() {
    QPixmap banner(800, 130);
    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 800, 130);
    sky.setColorAt(0.0, QColor(0, 0, 90));
    sky.setColorAt(0.55, QColor(Navy));
    sky.setColorAt(1.0, QColor(0, 40, 150));
    painter.fillRect(banner.rect(), sky);

    // Faint scan lines: the program looks through files.
    painter.setPen(QPen(QColor(0, 255, 0, 28), 1));
    for (int y = 6; y < 130; y += 6) {
        painter.drawLine(0, y, 800, y);
    }
    // Fades to nothing 90 pixels from its centre, at x 185, so the edge of the 200 pixel rectangle
    // doesn't show.
    QRadialGradient glow(95, 65, 90);
    glow.setColorAt(0.0, QColor(0, 255, 0, 70));
    glow.setColorAt(1.0, QColor(0, 255, 0, 0));
    painter.fillRect(QRect(0, 0, 200, 130), glow);

    // The shift must not reach the text drawn below. A side of 104 with 13 above and below fills
    // the height of 130.
    painter.save();
    painter.translate(45, 13);
    paintProgramIcon(painter, 104);
    painter.restore();

    painter.setFont(tahomaPixels(50, true));
    // The dark copy goes first, two pixels right and down, so that it shows as a shadow behind the
    // green one.
    painter.setPen(QColor(0, 0, 40));
    painter.drawText(QRect(182, 20, 610, 64), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Trelin Antivirus"));
    painter.setPen(QColor(Green));
    painter.drawText(QRect(180, 18, 610, 64), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Trelin Antivirus"));

    painter.setFont(tahomaPixels(17));
    painter.setPen(QColor(200, 255, 200));
    painter.drawText(QRect(184, 82, 600, 28), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Pemindai virus buatan anak Indonesia"));
    return banner;
}

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128}) {
        QPixmap picture(size, size);
        // A new pixmap's content is undefined; this makes the area around the shield see-through.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        paintProgramIcon(painter, size);
        icon.addPixmap(picture);
    }
    return icon;
}

QCursor pointingHandCursor() {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    // Index finger up, three folded fingers and the thumb, tip at (9, 1).
    hand.moveTo(7, 2);
    hand.cubicTo(7, 0, 11, 0, 11, 2);
    hand.lineTo(11, 11);
    hand.cubicTo(11, 9, 15, 9, 15, 11);
    hand.cubicTo(15, 9, 19, 9, 19, 12);
    hand.cubicTo(19, 10, 23, 10, 23, 13);
    hand.lineTo(23, 21);
    hand.cubicTo(23, 26, 20, 29, 16, 29);
    hand.lineTo(12, 29);
    hand.cubicTo(9, 29, 7, 27, 5, 24);
    hand.lineTo(1, 17);
    hand.cubicTo(0, 15, 3, 13, 5, 15);
    hand.lineTo(7, 18);
    hand.closeSubpath();
    painter.setPen(QPen(QColor(Navy), 1.6));
    painter.setBrush(QColor(Green));
    painter.drawPath(hand);
    painter.setPen(QPen(QColor(Navy), 1.0));
    painter.drawLine(QPointF(15, 11), QPointF(15, 17));
    painter.drawLine(QPointF(19, 12), QPointF(19, 18));
    // The hot spot is the fingertip, so it has to move along with the path.
    return QCursor(picture, 9, 1);
}

} // namespace trelin::controls
