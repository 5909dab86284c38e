/*
 * Presses, drags and hovers over a push button and checks its signals together with its drawn
 * face. Colours are read from single spots and compared exactly: row3() tells pressed from normal,
 * and leftGlow() tells hovered from plain. Enter, leave and hover moves go in through the
 * harness's send functions, presses and drags through QTest, so the tests set the order of events
 * themselves. Hover is a state with one signal at each end, and several tests check that the two
 * stay paired across drags, disabling and hidden windows.
 */
#include "ButtonHarness.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace trelin::controls::testing {
namespace {

constexpr Rgb NormalRow3{255, 255, 253};
constexpr Rgb HoverInnerSide{243, 174, 49}; // (2, 12) of the hover glow
constexpr Rgb NormalRow12{246, 246, 244};   // (2, 12) of the plain face

Rgb leftGlow(const PushButton& button) {
    return pixelAt(button.surface(), 2, 12);
}

struct ClickCase {
    const char* name;
    Qt::MouseButton button;
    // The press is at Centre in each row, so only the release point varies.
    QPoint releaseAt;
    bool pressedLookWhileDown;
    int clicks;
};

TEST(PushButtonMouse, ClicksOnlyOnALeftPressReleasedOverTheButton) {
    const ClickCase cases[] = {
        {"left click", Qt::LeftButton, Centre, true, 1},
        {"right click", Qt::RightButton, Centre, false, 0},
        {"middle click", Qt::MiddleButton, Centre, false, 0},
        {"left released beside the button", Qt::LeftButton, OutsideRight, true, 0},
        {"left released on a cut-away corner", Qt::LeftButton, QPoint(88, 24), true, 0},
    };
    for (const ClickCase& c : cases) {
        ButtonWindow window;
        PushButton& button = window.button();
        QSignalSpy clicks(&button, &PushButton::clicked);
        QTest::mousePress(&button, c.button, {}, Centre);
        // One comparison covers both answers: the left-button rows must match the pressed colour
        // and the other rows must not.
        EXPECT_EQ(row3(button) == PressedRow3, c.pressedLookWhileDown) << c.name;
        QTest::mouseRelease(&button, c.button, {}, c.releaseAt);
        EXPECT_EQ(clicks.count(), c.clicks) << c.name;
        // Holds for a release outside the button too, where no click is counted.
        EXPECT_NE(row3(button), PressedRow3) << c.name << ": still pressed after the release";
    }
}

TEST(PushButtonMouse, QuickDoubleClickClicksOnceAndLooksPressedOnTheSecondPress) {
    ButtonWindow window;
    PushButton& button = window.button();
    QSignalSpy clicks(&button, &PushButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, Centre);
    QTest::mouseDClick(&button, Qt::LeftButton, {}, Centre);
    // The second press is still down here. It shows the pressed face, but its release adds no
    // click, so the count stays at 1.
    EXPECT_EQ(row3(button), PressedRow3);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, Centre);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_NE(row3(button), PressedRow3);
}

TEST(PushButtonMouse, HoverBeginsAndEndsOnceWithTheGlow) {
    ButtonWindow window;
    PushButton& button = window.button();
    QSignalSpy overs(&button, &PushButton::pointerEntered);
    QSignalSpy outs(&button, &PushButton::pointerLeft);

    // Enter, move and enter again make one hover, so pointerEntered comes once. The second leave
    // below likewise adds nothing.
    sendEnter(button);
    sendHoverMove(button, Centre + QPoint(3, 0));
    sendEnter(button);
    EXPECT_EQ(overs.count(), 1);
    EXPECT_EQ(leftGlow(button), HoverInnerSide);

    sendLeave(button);
    sendLeave(button);
    EXPECT_EQ(outs.count(), 1);
    EXPECT_EQ(leftGlow(button), NormalRow12);
}

TEST(PushButtonMouse, NewForeHoverShowsOnlyFromTheNextRedraw) {
    ButtonWindow window;
    PushButton& button = window.button();
    // Without a caption there would be no text pixels to take the new colour.
    button.setCaption(QStringLiteral("HHH"));
    sendEnter(button);
    // A deep copy, so later drawing on the surface cannot change the image compared against.
    const QImage before = button.surface().copy();
    button.setHoverTextColor(QColor(170, 0, 0));
    EXPECT_EQ(button.surface(), before);

    // An enter while already hovered begins no new hover, so the leave has to come first.
    sendLeave(button);
    sendEnter(button);
    EXPECT_FALSE(differingPixels(button.surface(), before).empty());
    // One pixel of the exact colour is enough, since smoothed letter edges may be blends that
    // match neither colour.
    bool red = false;
    for (const QPoint point : differingPixels(button.surface(), before)) {
        red = red || pixelAt(button.surface(), point.x(), point.y()) == Rgb{170, 0, 0};
    }
    EXPECT_TRUE(red) << "the caption did not take the new hover colour";
}

// A press dragged off the button and back, twice, and released over it: the pressed face
// follows the pointer each time, and hover comes back afterwards.
TEST(PushButtonMouse, PressDraggedOffAndBackNeverLeavesHoverStuck) {
    ButtonWindow window;
    PushButton& button = window.button();
    QSignalSpy overs(&button, &PushButton::pointerEntered);
    QSignalSpy outs(&button, &PushButton::pointerLeft);
    QSignalSpy clicks(&button, &PushButton::clicked);

    sendEnter(button);
    QTest::mousePress(&button, Qt::LeftButton, {}, Centre);
    for (int round = 1; round <= 2; ++round) {
        QTest::mouseMove(&button, OutsideRight);
        EXPECT_EQ(row3(button), NormalRow3) << "dragged off, round " << round;
        QTest::mouseMove(&button, Centre);
        EXPECT_EQ(row3(button), PressedRow3) << "dragged back, round " << round;
    }
    // Two rounds but one pointerLeft: coming back with the button held shows the pressed face
    // without beginning hover, so the second round has no hover to end. After the release and the
    // move below, pointerEntered goes from 1 to 2.
    EXPECT_EQ(outs.count(), 1) << "hover ends when the pointer first goes off";

    QTest::mouseRelease(&button, Qt::LeftButton, {}, Centre);
    EXPECT_EQ(clicks.count(), 1);
    sendHoverMove(button, Centre + QPoint(2, 0));
    EXPECT_EQ(overs.count(), 2) << "hover must begin again under the pointer";
    EXPECT_EQ(leftGlow(button), HoverInnerSide);
}

TEST(PushButtonMouse, DisabledButtonTakesNoPointerInputAndHoverEndsOnDisabling) {
    ButtonWindow window;
    PushButton& button = window.button();
    QSignalSpy overs(&button, &PushButton::pointerEntered);
    QSignalSpy outs(&button, &PushButton::pointerLeft);
    QSignalSpy clicks(&button, &PushButton::clicked);

    sendEnter(button);
    button.setEnabled(false);
    // Disabling ends the hover by itself; no leave event has been sent at this point.
    EXPECT_EQ(outs.count(), 1);
    EXPECT_EQ(pixelAt(button.surface(), 44, 12), (Rgb{245, 244, 234}));

    // Neither event may count while the button is disabled: the end of this hover was already
    // reported, so both spies stay at 1.
    sendLeave(button);
    sendEnter(button);
    QTest::mouseClick(&button, Qt::LeftButton, {}, Centre);
    EXPECT_EQ(overs.count(), 1);
    EXPECT_EQ(outs.count(), 1);
    EXPECT_EQ(clicks.count(), 0);

    // Enabled again under the pointer, the next move brings hover back.
    button.setEnabled(true);
    sendHoverMove(button, Centre);
    EXPECT_EQ(overs.count(), 2);
    QTest::mouseClick(&button, Qt::LeftButton, {}, Centre);
    EXPECT_EQ(clicks.count(), 1);
}

// A window closed under the pointer (Tutup clicked) gets no leave for its buttons; shown again
// with the pointer elsewhere, none of them may glow.
TEST(PushButtonMouse, AWindowHiddenUnderThePointerComesBackWithoutTheHoverGlow) {
    // Each lambda has a type of its own; std::function lets the three share one member type.
    const struct {
        const char* name;
        std::function<void(QWidget&)> away;
    } ways[] = {{"hidden", [](QWidget& window) { window.hide(); }},
                {"closed", [](QWidget& window) { window.close(); }},
                {"minimised", [](QWidget& window) { window.showMinimized(); }}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ButtonWindow window;
        PushButton& button = window.button();
        QSignalSpy overs(&button, &PushButton::pointerEntered);
        QSignalSpy outs(&button, &PushButton::pointerLeft);

        sendEnter(button);
        // Checked first, since the plain pixel expected further down proves nothing if the glow
        // never showed.
        ASSERT_EQ(leftGlow(button), HoverInnerSide);
        way.away(window.window());
        // Brings the window back from all three states. This needs close() to leave the widget
        // alive, as it is used again here.
        window.window().showNormal();
        // Lets pending show and activation events arrive before the pixel is read.
        QCoreApplication::processEvents();
        // Shown again, the window may give the button the keyboard focus and its own glow.
        button.clearFocus();
        EXPECT_EQ(leftGlow(button), NormalRow12);
        // No leave was sent, so this one signal has to come from the window going away.
        EXPECT_EQ(outs.count(), 1);

        // The pointer coming over it later starts hover as ever.
        sendEnter(button);
        EXPECT_EQ(overs.count(), 2);
        EXPECT_EQ(leftGlow(button), HoverInnerSide);
    }
}

TEST(PushButtonMouse, ButtonInADisabledWindowKeepsItsFaceButTakesNoInput) {
    ButtonWindow window;
    PushButton& button = window.button();
    QSignalSpy clicks(&button, &PushButton::clicked);
    window.window().setEnabled(false);
    // A button disabled by its own setEnabled() changes its face. This one is disabled only
    // through its window and must still draw the normal colour.
    EXPECT_EQ(row3(button), NormalRow3);
    QTest::mouseClick(&button, Qt::LeftButton, {}, Centre);
    EXPECT_EQ(clicks.count(), 0);
}

} // namespace
} // namespace trelin::controls::testing
