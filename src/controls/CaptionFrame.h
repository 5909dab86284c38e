#pragma once

#include <QGroupBox>

namespace trelin::controls {

// A frame around a group of controls, drawn as the layouts draw it whatever the widget style:
// an etched rectangle whose top line runs through the middle of the caption, the caption on the
// frame's background near the left corner. Children are placed by the layout from the frame's
// top-left corner, so the first row sits clear below the line.
class CaptionFrame final : public QGroupBox {
public:
    CaptionFrame(const QString& caption, QWidget* parent);

    // The row of the top line, in the frame's own pixels.
    int topLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace trelin::controls
