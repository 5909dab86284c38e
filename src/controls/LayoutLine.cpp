/*
 * Fills the widget's whole rectangle, so its geometry alone sets the line's thickness.
 */
#include "controls/LayoutLine.h"

#include <QPainter>

namespace trelin::controls {

LayoutLine::LayoutLine(QWidget* parent, QColor colour) : QWidget(parent), m_colour(colour) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LayoutLine::paintEvent(QPaintEvent*) {
    // The temporary painter ends with this statement, before the paint event returns.
    QPainter(this).fillRect(rect(), m_colour);
}

} // namespace trelin::controls
