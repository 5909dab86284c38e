#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

class QPainter;

namespace trelin::controls {

// The program's own pictures, drawn in code in its navy and green.
inline constexpr QRgb Navy = qRgb(0, 0, 128);
inline constexpr QRgb Green = qRgb(0, 255, 0);

// The banner across the top of the main window, 800 x 130 pixels.
QPixmap bannerPicture();
// The program icon: a shield with a check mark.
QIcon programIcon();
// Paints the program icon into the square of side `size` at the painter's origin; the icon
// files installed for the desktop are drawn with it too.
void paintProgramIcon(QPainter& painter, double size);
// The pointer over the windows: a pointing hand.
QCursor pointingHandCursor();

} // namespace trelin::controls
