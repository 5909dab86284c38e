#pragma once

#include <QColor>
#include <QWidget>

namespace trelin::controls {

// A straight line of a layout: a rectangle filled with one colour, which lets the mouse through
// to whatever lies beneath it.
class LayoutLine final : public QWidget {
public:
    LayoutLine(QWidget* parent, QColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};

} // namespace trelin::controls
