#pragma once

#include <QFont>

namespace trelin::controls {

// Makes the fonts of the layouts available: Tahoma and MS Sans Serif with their original
// metrics where the machine has them (they ship outside the system's font path), Arial's
// metric twin otherwise from the system.
void loadLayoutFonts();

QFont tahoma(double points, bool bold = false);
QFont arial(double points);

} // namespace trelin::controls
