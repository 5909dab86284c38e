#include "controls/CaptionFrame.h"

#include <QPainter>

namespace trelin::controls {
namespace {

// Where the caption begins, and the background kept clear on each side of it.
constexpr int CaptionLeft = 6;
constexpr int CaptionMargin = 2;

} // namespace

CaptionFrame::CaptionFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

int CaptionFrame::topLine() const {
    return fontMetrics().height() / 2;
}

void CaptionFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int top = topLine();
    const int right = width() - 1;
    const int bottom = height() - 1;
    // The etched edge: a shadow line with a light one beside it, inside and below.
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    painter.setPen(shadow);
    painter.drawRect(QRect(QPoint(0, top), QPoint(right - 1, bottom - 1)));
    painter.setPen(light);
    painter.drawLine(1, top + 1, right - 2, top + 1);
    painter.drawLine(1, top + 1, 1, bottom - 2);
    painter.drawLine(0, bottom, right, bottom);
    painter.drawLine(right, top, right, bottom);

    const QString caption = title();
    if (caption.isEmpty()) {
        return;
    }
    const QRect text(CaptionLeft + CaptionMargin, 0, fontMetrics().horizontalAdvance(caption),
                     fontMetrics().height());
    painter.fillRect(text.adjusted(-CaptionMargin, 0, CaptionMargin, 0),
                     palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
}

} // namespace trelin::controls
