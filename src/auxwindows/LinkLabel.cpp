/*
 * Turns a left press followed by a left release inside the label into one clicked signal, with
 * m_pressed carrying the state between the two events.
 */
#include "auxwindows/LinkLabel.h"

#include <QMouseEvent>

namespace trelin::auxwindows {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the label still arrives here, because Qt keeps sending mouse events to the
    // pressed widget; the rectangle test drops it.
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click) {
        emit clicked();
    }
}

} // namespace trelin::auxwindows
