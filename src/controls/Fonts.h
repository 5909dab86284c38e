#pragma once

#include <QFont>

namespace trelin::controls {

// Makes the fonts of the layouts available: Tahoma and MS Sans Serif with their original
// metrics where the machine has them (they ship outside the system's font path), Arial's
// metric twin otherwise from the system.
void loadLayoutFonts();

// The layouts' Tahoma at a size in points on a 96 dots-per-inch screen. Bold text takes a face
// with Tahoma Bold's widths whose strokes are visibly heavier, where the machine has it.
QFont tahoma(double points, bool bold = false);
// The same at a size in pixels, for pictures drawn in code.
QFont tahomaPixels(int pixels, bool bold = false);
QFont arial(double points);

} // namespace trelin::controls
