/*
 * Drives auxiliary windows as a user would, with real clicks and close requests, and compares
 * their controls with a layout table. A test shows an owner, opens a window over it and waits for
 * activation, then clicks, measures or closes it. Closing by button uses the same child lookup and
 * centre click that tests call directly.
 */
#include "WindowTestKit.h"

#include "controls/Artwork.h"
#include "controls/Twips.h"

#include <QCoreApplication>
#include <QTest>
#include <QWindow>

namespace trelin::auxwindows::testing {

OwnerWindow::OwnerWindow() {
    setWindowIcon(controls::programIcon());
    setGeometry(100, 100, 400, 300);
    show();
}

void openWindow(AuxiliaryWindow& window) {
    window.showAndRaise();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window)) << "the window never became active";
}

const char* nameOf(CloseWay way) {
    return way == CloseWay::Button ? "button" : "close box";
}

void PrintTo(CloseWay way, std::ostream* out) {
    *out << nameOf(way);
}

void closeBy(QWidget& window, CloseWay way, const char* buttonName) {
    switch (way) {
    case CloseWay::Button:
        click(child<QWidget>(window, buttonName));
        break;
    case CloseWay::CloseBox:
        // A widget has a native handle once it has been created, as showing it does, so the window
        // must have been opened first.
        ASSERT_NE(window.windowHandle(), nullptr);
        window.windowHandle()->close();
        break;
    }
    // Delivers what the click or close left queued, so callers can check visibility at once.
    QCoreApplication::processEvents();
}

void click(QWidget& widget) {
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, widget.rect().center());
}

void expectPlaces(QWidget& window, std::initializer_list<LayoutPlace> places) {
    for (const auto& place : places) {
        const QRect expected = controls::twipsRect(place.twips.x(), place.twips.y(),
                                                   place.twips.width(), place.twips.height());
        EXPECT_EQ(child<QWidget>(window, place.name).geometry(), expected) << place.name;
    }
}

} // namespace trelin::auxwindows::testing
