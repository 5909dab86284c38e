/*
 * Puts real push buttons into a chosen state and reads back the pixels they paint, so that tests
 * can compare faces. ButtonWindow sets up a fixed font and palette, then shows and activates its
 * window, because keyboard focus needs an active one. faceOf builds such a window, applies the
 * caption and setup, calls enterLook and returns a copy of the surface. The send functions deliver
 * pointer events straight to a widget without moving the real pointer.
 */
#include "ButtonHarness.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

namespace trelin::controls::testing {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Rgb.
void PrintTo(const Rgb& colour, std::ostream* out) {
    *out << '(' << colour.r << ", " << colour.g << ", " << colour.b << ')';
}

Rgb rgbOf(const QColor& colour) {
    return {colour.red(), colour.green(), colour.blue()};
}

Rgb pixelAt(const QImage& image, int x, int y) {
    return rgbOf(image.pixelColor(x, y));
}

Rgb row3(const PushButton& button) {
    return pixelAt(button.surface(), 44, 3);
}

ButtonWindow::ButtonWindow(int count, QSize buttonSize) : m_window(std::make_unique<QWidget>()) {
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Base, QColor(Background.r, Background.g, Background.b));
    m_window->setPalette(palette);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    m_window->setFont(font);
    // Away from the screen's corner, where the pointer rests.
    m_window->setGeometry(200, 200, 300, 60 + 40 * count);
    for (int i = 0; i < count; ++i) {
        // The window is the parent and deletes the button; m_buttons holds plain pointers that
        // must not be deleted.
        auto* button = new PushButton(m_window.get());
        button->setGeometry(QRect(QPoint(20, 20 + 40 * i), buttonSize));
        m_buttons.push_back(button);
    }
    m_window->show();
    m_window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()))
        << "the test window never became active";
    // Showing or activating the window may have given a button the focus, which would change its
    // face.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
}

ButtonWindow::~ButtonWindow() = default;

const char* nameOf(Look look) {
    switch (look) {
    case Look::Normal:
        return "normal";
    case Look::Pressed:
        return "pressed";
    case Look::Disabled:
        return "disabled";
    case Look::Focus:
        return "focus";
    case Look::Hover:
        return "hover";
    }
    return "?";
}

void enterLook(PushButton& button, Look look) {
    switch (look) {
    case Look::Normal:
        break;
    case Look::Pressed:
        // The press is not released here, so the caller has to do it once finished with the look.
        QTest::mousePress(&button, Qt::LeftButton, {}, Centre);
        break;
    case Look::Disabled:
        button.setEnabled(false);
        break;
    case Look::Focus:
        button.setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(button.hasFocus());
        break;
    case Look::Hover:
        sendEnter(button);
        break;
    }
}

QImage faceOf(Look look, const QString& caption, const std::function<void(PushButton&)>& setup) {
    ButtonWindow window;
    PushButton& button = window.button();
    button.setCaption(caption);
    // Calling an empty std::function would throw.
    if (setup) {
        setup(button);
    }
    enterLook(button, look);
    QImage face = button.surface().copy();
    if (look == Look::Pressed) {
        // Leaves the test library's record of held buttons clean for the next test.
        QTest::mouseRelease(&button, Qt::LeftButton, {}, OutsideRight);
    }
    return face;
}

void sendEnter(QWidget& widget, QPoint at) {
    QEnterEvent enter(at, at, widget.mapToGlobal(QPointF(at)));
    QApplication::sendEvent(&widget, &enter);
}

void sendLeave(QWidget& widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

void sendHoverMove(QWidget& widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

std::vector<QPoint> differingPixels(const QImage& a, const QImage& b) {
    std::vector<QPoint> points;
    // A size mismatch fails the test, but the loops still compare the area both images share, so
    // no pixel outside either one is read.
    EXPECT_EQ(a.size(), b.size());
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                points.emplace_back(x, y);
            }
        }
    }
    return points;
}

} // namespace trelin::controls::testing
