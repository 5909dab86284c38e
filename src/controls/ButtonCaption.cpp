#include "controls/ButtonCaption.h"

#include <QPainter>
#include <QRect>

namespace trelin::controls {
namespace {

// Half of `twice`, rounded to the nearest integer, halves to the even one. Working on the
// doubled value keeps the halves exact.
int halfRoundedToEven(int twice) {
    const int below = twice >= 0 ? twice / 2 : -((1 - twice) / 2); // floor(twice / 2)
    if (twice % 2 == 0 || below % 2 == 0) {
        return below;
    }
    return below + 1;
}

constexpr int CaptionFlags =
    Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;

} // namespace

CaptionRows captionRows(int surfaceHeight, int textHeight) {
    return {halfRoundedToEven(surfaceHeight - textHeight),
            halfRoundedToEven(surfaceHeight + textHeight)};
}

void DrawCaption(QImage& surface, const QString& caption, const QFont& font, const QColor& colour) {
    if (surface.isNull() || caption.isEmpty()) {
        return;
    }
    QPainter painter(&surface);
    painter.setFont(font);
    painter.setPen(colour);
    const int width = surface.width();
    const QRect client(0, 0, width, surface.height());
    const int textHeight = painter.boundingRect(client, CaptionFlags, caption).height();
    const CaptionRows rows = captionRows(surface.height(), textHeight);
    painter.drawText(QRect(0, rows.top, width, rows.bottom - rows.top), CaptionFlags, caption);
}

} // namespace trelin::controls
