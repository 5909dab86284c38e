#pragma once

#include "controls/PushButton.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace trelin::controls::testing {

struct Rgb {
    int r;
    int g;
    int b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
void PrintTo(const Rgb& colour, std::ostream* out);

Rgb rgbOf(const QColor& colour);
Rgb pixelAt(const QImage& image, int x, int y);

// The window background the harness gives its buttons, so a face that ignores the palette
// shows up as a wrong colour rather than a lucky white.
inline constexpr Rgb Background{240, 246, 250};

// The size of most buttons in the program's windows.
inline constexpr int ButtonWidth = 89;
inline constexpr int ButtonHeight = 25;
inline constexpr QPoint Centre{44, 12};
inline constexpr QPoint OutsideRight{ButtonWidth + 30, 12};

// Row 3 of a button's face, where a pressed face is darker than a plain one.
inline constexpr Rgb PressedRow3{239, 238, 231};
Rgb row3(const PushButton& button);

// A shown and active top-level window with `count` buttons one under the other, in creation
// order, which is also their tab order. No button has the focus at first. The font has no
// anti-aliasing so caption pixels carry the exact caption colour.
class ButtonWindow {
public:
    explicit ButtonWindow(int count = 1, QSize buttonSize = {ButtonWidth, ButtonHeight});
    ~ButtonWindow();

    QWidget& window() { return *m_window; }
    PushButton& button(int index = 0) { return *m_buttons.at(static_cast<std::size_t>(index)); }

private:
    std::unique_ptr<QWidget> m_window;
    std::vector<PushButton*> m_buttons;
};

enum class Look { Normal, Pressed, Disabled, Focus, Hover };
const char* nameOf(Look look);

// Puts the button in the look: a left press held, setEnabled(false), the keyboard focus, or
// the pointer entering it.
void enterLook(PushButton& button, Look look);

// The surface of a fresh 89 x 25 button with this caption, prepared by `setup` and then
// shown in the look.
QImage faceOf(Look look, const QString& caption = {},
              const std::function<void(PushButton&)>& setup = {});

// The pointer entering and leaving, as the window system reports them.
void sendEnter(QWidget& widget, QPoint at = Centre);
void sendLeave(QWidget& widget);
// A pointer move with no button held.
void sendHoverMove(QWidget& widget, QPoint at);

// The pixels where two surfaces of the same size differ.
std::vector<QPoint> differingPixels(const QImage& a, const QImage& b);

} // namespace trelin::controls::testing
