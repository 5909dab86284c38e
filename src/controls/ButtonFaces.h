#pragma once

#include <QImage>
#include <QRgb>

// The looks of the push button, painted pixel by pixel into its off-screen surface. Each
// function reads the button's width W and height H from the surface, which must be in
// QImage::Format_RGB32. Drawing is clipped to the surface, so buttons of any size are safe.
//
// Wide strokes: a pen n pixels wide on centre line c covers the pixels c - n/2 to
// c + n/2 - 1 across the stroke (the extra pixel falls on the low side), and along the stroke
// the pixels from its start up to, not including, its end. So the 4-pixel bands of the
// pressed face centred on rows 3, 7, 11, ... cover rows 1-4, 5-8, 9-12, ..., and the 2-pixel
// side strokes of the focus glow centred on columns 2 and W - 2 cover columns 1-2 and
// W - 3 to W - 2, which keeps the glow symmetric.
namespace trelin::controls {

// The near-white vertical gradient; rows 1 and 2 keep the background.
void DrawNormalFace(QImage& surface, QRgb background);

// The flatter beige face shown while the button is held down.
void DrawPressedFace(QImage& surface, QRgb background);

// The grey face with its own light border and softened corners.
void DrawDisabledFace(QImage& surface);

// The dark blue one-pixel border and the corner pixels that round it off.
void DrawFrame(QImage& surface);

// The blue inner glow of the button that has the keyboard focus.
void DrawFocusHighlight(QImage& surface);

// The orange inner glow while the pointer is over the button.
void DrawHoverHighlight(QImage& surface);

} // namespace trelin::controls
