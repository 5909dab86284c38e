#pragma once

// How heavy text looks, measured on real renderings: the window tests compare the ink of a
// control drawn with its caption against the same control drawn without it.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdlib>
#include <functional>

namespace trelin::testing {

// What drawing added to a picture: the sum over the pixels of how far each colour channel
// moved, and the box of the pixels that changed.
struct Ink {
    long long amount = 0;
    QRect box;
};

inline Ink inkBetween(const QImage& drawn, const QImage& blank) {
    const QImage a = drawn.convertToFormat(QImage::Format_RGB32);
    const QImage b = blank.convertToFormat(QImage::Format_RGB32);
    Ink ink;
    if (a.size() != b.size()) {
        return ink;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int moved = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                              std::abs(qBlue(p) - qBlue(q));
            if (moved != 0) {
                ink.amount += moved;
                ink.box |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// The widget as it shows on screen, as an image.
inline QImage rendering(QWidget& widget) {
    return widget.grab().toImage();
}

// A widget's text drawn in the widget's own font against the same text in `regular`, both
// measured as the ink the text adds to the widget drawn without it. `showText` puts the text in
// (true) or takes it out (false). The widget keeps its font and shows its text afterwards.
struct BoldAgainstRegular {
    Ink bold;
    Ink regular;
    double ratio() const {
        return regular.amount == 0
                   ? 0.0
                   : static_cast<double>(bold.amount) / static_cast<double>(regular.amount);
    }
};

inline BoldAgainstRegular measureBold(QWidget& widget, const QFont& regular,
                                      const std::function<void(bool)>& showText) {
    const QFont own = widget.font();
    showText(false);
    const QImage blank = rendering(widget);
    showText(true);
    const QImage bold = rendering(widget);
    widget.setFont(regular);
    showText(false);
    const QImage regularBlank = rendering(widget);
    showText(true);
    const QImage regularText = rendering(widget);
    widget.setFont(own);
    return {inkBetween(bold, blank), inkBetween(regularText, regularBlank)};
}

} // namespace trelin::testing
