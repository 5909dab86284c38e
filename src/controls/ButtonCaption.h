#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

namespace trelin::controls {

// The rows a caption of `textHeight` pixels occupies on a surface `surfaceHeight` pixels high:
// top = H/2 - h/2 and bottom = H/2 + h/2, each rounded to the nearest integer with halves
// going to the even one.
struct CaptionRows {
    int top;
    int bottom;
};
CaptionRows captionRows(int surfaceHeight, int textHeight);

// Draws the caption word-wrapped and centred across the surface, between the rows above,
// without a background. A single "&" underlines the character after it, "&&" draws one "&".
void DrawCaption(QImage& surface, const QString& caption, const QFont& font, const QColor& colour);

} // namespace trelin::controls
