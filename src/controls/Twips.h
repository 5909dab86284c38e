#pragma once

#include <QRect>

namespace trelin::controls {

// Window layouts are measured in twips; the screen shows 15 twips to a pixel.
inline constexpr int TwipsPerPixel = 15;

constexpr int pixels(int twips) {
    return twips / TwipsPerPixel;
}

inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

} // namespace trelin::controls
