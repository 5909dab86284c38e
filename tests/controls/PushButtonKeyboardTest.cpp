/*
 * Sends key events to a push button and checks what comes out: the number of clicks, where the
 * focus goes and the pixels it has drawn. The click rules are a table of key sequences, each
 * played through send() into a new window. The arrow rules share one window of three buttons, so
 * each row sets the focus before it presses a key. Signal spies do the counting, and they count
 * only from the moment they are made.
 */
#include "ButtonHarness.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace trelin::controls::testing {
namespace {

struct KeyStep {
    QEvent::Type type;
    int key;
    // A held key arrives as release and press pairs with this flag set; only the final release
    // comes without it.
    bool autoRepeat = false;
};

void send(PushButton& button, const KeyStep& step) {
    // sendEvent delivers the event before it returns and takes no ownership, so the event can live
    // on the stack.
    QKeyEvent event(step.type, step.key, Qt::NoModifier, QString(), step.autoRepeat);
    QApplication::sendEvent(&button, &event);
}

constexpr auto Down = QEvent::KeyPress;
constexpr auto Up = QEvent::KeyRelease;

struct KeyCase {
    const char* name;
    std::vector<KeyStep> steps;
    int clicks;
};

TEST(PushButtonKeyboard, SpaceOrEnterClicksOnReleaseOfTheSameKey) {
    // Return and keypad Enter count as one key here, Space as another. A wrong release leaves the
    // press waiting: Return down, Space up gives 0, and a Return release after that still gives 1.
    // A press of another key drops it: Space down, A down, Space up gives 0.
    const KeyCase cases[] = {
        {"Space", {{Down, Qt::Key_Space}, {Up, Qt::Key_Space}}, 1},
        {"Return", {{Down, Qt::Key_Return}, {Up, Qt::Key_Return}}, 1},
        {"keypad Enter", {{Down, Qt::Key_Enter}, {Up, Qt::Key_Enter}}, 1},
        {"Return down, keypad Enter up", {{Down, Qt::Key_Return}, {Up, Qt::Key_Enter}}, 1},
        {"Enter down, Space up", {{Down, Qt::Key_Return}, {Up, Qt::Key_Space}}, 0},
        {"Space down, Enter up", {{Down, Qt::Key_Space}, {Up, Qt::Key_Return}}, 0},
        {"another key between", {{Down, Qt::Key_Space}, {Down, Qt::Key_A}, {Up, Qt::Key_Space}}, 0},
        {"Enter down, Space up, Enter up",
         {{Down, Qt::Key_Return}, {Up, Qt::Key_Space}, {Up, Qt::Key_Return}},
         1},
        {"held Space repeats but clicks once",
         {{Down, Qt::Key_Space},
          {Up, Qt::Key_Space, true},
          {Down, Qt::Key_Space, true},
          {Up, Qt::Key_Space, true},
          {Down, Qt::Key_Space, true},
          {Up, Qt::Key_Space}},
         1},
        {"a key that does not click", {{Down, Qt::Key_A}, {Up, Qt::Key_A}}, 0},
    };
    for (const KeyCase& c : cases) {
        // A new window per row, since some rows end with a press that was never completed.
        ButtonWindow window;
        PushButton& button = window.button();
        button.setFocus();
        QSignalSpy clicks(&button, &PushButton::clicked);
        for (const KeyStep& step : c.steps) {
            send(button, step);
        }
        EXPECT_EQ(clicks.count(), c.clicks) << c.name;
    }
}

TEST(PushButtonKeyboard, PressedLookOnKeyDownOnlyAfterALeftOrKeyboardClick) {
    ButtonWindow window;
    PushButton& button = window.button();
    QSignalSpy clicks(&button, &PushButton::clicked);

    // A right press takes the focus and leaves the last press at "right".
    QTest::mouseClick(&button, Qt::RightButton, {}, Centre);
    ASSERT_TRUE(button.hasFocus());
    // The click and the look are separate: after a right press Space still clicks, it just does
    // not draw the pressed face.
    send(button, {Down, Qt::Key_Space});
    EXPECT_NE(row3(button), PressedRow3) << "after a right click";
    send(button, {Up, Qt::Key_Space});
    EXPECT_EQ(clicks.count(), 1);

    // The keyboard click counts as a left press from now on.
    send(button, {Down, Qt::Key_Return});
    EXPECT_EQ(row3(button), PressedRow3) << "after a keyboard click";
    send(button, {Up, Qt::Key_Return});
    EXPECT_NE(row3(button), PressedRow3);
    EXPECT_EQ(clicks.count(), 2);
}

struct ArrowCase {
    int from;
    Qt::Key key;
    int to;
};

TEST(PushButtonKeyboard, ArrowsMoveTheFocusLikeTabAndShiftTab) {
    // Left and Right both go forward, Up and Down both go back, wrapping at the ends: from 2, Left
    // gives 0; from 0, Up or Down gives 2.
    const ArrowCase cases[] = {
        {0, Qt::Key_Right, 1}, {0, Qt::Key_Left, 1}, {1, Qt::Key_Right, 2}, {2, Qt::Key_Left, 0},
        {1, Qt::Key_Up, 0},    {2, Qt::Key_Down, 1}, {0, Qt::Key_Up, 2},    {0, Qt::Key_Down, 2},
    };
    ButtonWindow window(3);
    for (const ArrowCase& c : cases) {
        window.button(c.from).setFocus();
        QTest::keyClick(&window.button(c.from), c.key);
        EXPECT_EQ(QApplication::focusWidget(), &window.button(c.to))
            << "from button " << c.from << " with key "
            << QKeySequence(c.key).toString().toStdString();
    }
}

TEST(PushButtonKeyboard, FocusGainRaisesFocusInAndShowsTheLastPress) {
    ButtonWindow window(2);
    PushButton& clicked = window.button(0);
    PushButton& fresh = window.button(1);
    QSignalSpy gained(&clicked, &PushButton::focusGained);

    QTest::mouseClick(&clicked, Qt::LeftButton, {}, Centre);
    EXPECT_EQ(gained.count(), 1) << "a click gives the focus";
    QTest::keyClick(&clicked, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &fresh);
    EXPECT_EQ(pixelAt(fresh.surface(), 44, 1), (Rgb{206, 231, 251})) << "focus glow";

    QTest::keyClick(&fresh, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), &clicked);
    EXPECT_EQ(gained.count(), 2);
    // Nothing is held down now. The pressed face comes from the left click at the start of the
    // test.
    EXPECT_EQ(row3(clicked), PressedRow3) << "a clicked button shows its press on focus";
}

TEST(PushButtonKeyboard, DisabledButtonIgnoresKeys) {
    ButtonWindow window;
    PushButton& button = window.button();
    button.setFocus();
    QSignalSpy clicks(&button, &PushButton::clicked);
    button.setEnabled(false);
    // Qt takes the focus away from a widget that is disabled, so the keys are sent straight to the
    // button.
    send(button, {Down, Qt::Key_Space});
    send(button, {Up, Qt::Key_Space});
    EXPECT_EQ(clicks.count(), 0);
}

} // namespace
} // namespace trelin::controls::testing
