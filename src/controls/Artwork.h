#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace trelin::controls {

// The program's own pictures, drawn in code in its navy and green.
inline constexpr QRgb Navy = qRgb(0, 0, 128);
inline constexpr QRgb Green = qRgb(0, 255, 0);

// The banner across the top of the main window, 800 x 130 pixels.
QPixmap bannerPicture();
// The program icon: a shield with a check mark.
QIcon programIcon();
// The pointer over the windows: a pointing hand.
QCursor pointingHandCursor();

} // namespace trelin::controls
