/*
 * Checks what the button paints, pixel by pixel, and that its shape and its clicks agree with the
 * picture. A table of literal colours pins each look, and a second test brings a button into a
 * state through events and compares its whole surface with an image composed from the drawing
 * functions. That second image follows a colour changed in those functions, so only the literal
 * table holds the colours themselves. Surfaces are copied before further events are sent, because
 * the button goes on drawing into its own. The remaining tests cover the face shown while a click
 * is delivered, the cut-away corners and very small sizes.
 */
#include "ButtonHarness.h"
#include "controls/ButtonCaption.h"
#include "controls/ButtonFaces.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace trelin::controls::testing {
namespace {

// Columns and rows of an 89 x 25 button: W - 1 = 88, W - 2 = 87, W - 3 = 86, H - 1 = 24,
// H - 2 = 23, H - 3 = 22, H - 4 = 21.
struct FacePixel {
    // Selects the painted image that the row reads; rows of one look share it.
    Look look;
    int x;
    int y;
    Rgb expected;
    // Used only in the failure message, to say which part of the face the coordinates belong to.
    const char* what;
};

// The frame colours are shared by the enabled looks, whose rows expect the same frame over
// different faces. The Disabled rows spell out their own border.
constexpr Rgb FrameBorder{0, 60, 116};
constexpr Rgb FrameOuter{122, 149, 168};
constexpr Rgb FrameInner{37, 87, 131};

// Most rows sit at the ends of a stripe or gradient, where an error of one pixel shows. The normal
// gradient loses 1 per row: red is 255 in row 3, 248 in row 10 and 238 in row 20. Pressed bands
// lose 1 per band: row 11 lies in band 2 (rows 9 to 12), so red is 239 - 2 = 237. The focus sides
// lose 4 red per row: 186 in row 3, 186 - 7 * 4 = 158 in row 10. The outer hover side stops
// changing at row 18 and the inner one at row 12.
const FacePixel FacePixels[] = {
    // Normal: the gradient, the three bottom rows, the background in rows 1 and 2.
    {Look::Normal, 44, 3, {255, 255, 253}, "first gradient row"},
    {Look::Normal, 44, 10, {248, 248, 246}, "gradient row 10"},
    {Look::Normal, 44, 20, {238, 238, 236}, "last gradient row"},
    {Look::Normal, 87, 20, {238, 238, 236}, "gradient reaches column W-2"},
    {Look::Normal, 44, 21, {236, 235, 230}, "row H-4"},
    {Look::Normal, 44, 22, {226, 223, 214}, "row H-3"},
    {Look::Normal, 44, 23, {214, 208, 197}, "row H-2"},
    {Look::Normal, 44, 1, Background, "row 1 background"},
    {Look::Normal, 2, 1, Background, "row 1 background after the inner corner"},
    {Look::Normal, 86, 1, Background, "row 1 background before the inner corner"},
    {Look::Normal, 1, 2, Background, "row 2 background at the left"},
    {Look::Normal, 87, 2, Background, "row 2 background at the right"},
    // The frame drawn over every enabled face.
    {Look::Normal, 44, 0, FrameBorder, "top border"},
    {Look::Normal, 44, 24, FrameBorder, "bottom border"},
    {Look::Normal, 0, 12, FrameBorder, "left border"},
    {Look::Normal, 88, 12, FrameBorder, "right border"},
    {Look::Normal, 0, 0, FrameBorder, "cut-away corner keeps the border colour"},
    {Look::Normal, 0, 1, FrameOuter, "outer corner top left (0,1)"},
    {Look::Normal, 1, 0, FrameOuter, "outer corner top left (1,0)"},
    {Look::Normal, 87, 0, FrameOuter, "outer corner top right (W-2,0)"},
    {Look::Normal, 88, 1, FrameOuter, "outer corner top right (W-1,1)"},
    {Look::Normal, 0, 23, FrameOuter, "outer corner bottom left (0,H-2)"},
    {Look::Normal, 1, 24, FrameOuter, "outer corner bottom left (1,H-1)"},
    {Look::Normal, 88, 23, FrameOuter, "outer corner bottom right (W-1,H-2)"},
    {Look::Normal, 87, 24, FrameOuter, "outer corner bottom right (W-2,H-1)"},
    {Look::Normal, 1, 1, FrameInner, "inner corner top left"},
    {Look::Normal, 87, 1, FrameInner, "inner corner top right"},
    {Look::Normal, 1, 23, FrameInner, "inner corner bottom left"},
    {Look::Normal, 87, 23, FrameInner, "inner corner bottom right"},

    // Pressed: 4-pixel bands centred on rows 3, 7, ..., 23 (rows 1-4, 5-8, ...), then rows
    // 1, 2, H-3 and H-2 over them.
    {Look::Pressed, 44, 1, {209, 204, 192}, "row 1"},
    {Look::Pressed, 44, 2, {220, 216, 207}, "row 2"},
    {Look::Pressed, 44, 3, {239, 238, 231}, "band 0 at row 3"},
    {Look::Pressed, 44, 4, {239, 238, 231}, "band 0 at row 4"},
    {Look::Pressed, 44, 5, {238, 237, 230}, "band 1 at row 5"},
    {Look::Pressed, 44, 7, {238, 237, 230}, "band 1 at row 7"},
    {Look::Pressed, 44, 11, {237, 236, 229}, "band 2 at row 11"},
    {Look::Pressed, 44, 15, {236, 235, 228}, "band 3 at row 15"},
    {Look::Pressed, 44, 19, {235, 234, 227}, "band 4 at row 19"},
    {Look::Pressed, 44, 21, {234, 233, 226}, "band 5 at row 21"},
    {Look::Pressed, 87, 21, {234, 233, 226}, "band 5 reaches column W-2"},
    {Look::Pressed, 44, 22, {234, 233, 227}, "row H-3"},
    {Look::Pressed, 44, 23, {242, 241, 238}, "row H-2"},
    {Look::Pressed, 44, 0, FrameBorder, "top border"},
    {Look::Pressed, 88, 12, FrameBorder, "right border"},
    {Look::Pressed, 1, 1, FrameInner, "inner corner"},

    // Disabled: its own fill, border and corners, and no dark blue frame.
    {Look::Disabled, 44, 12, {245, 244, 234}, "fill"},
    {Look::Disabled, 44, 1, {245, 244, 234}, "fill in row 1"},
    {Look::Disabled, 44, 0, {201, 199, 186}, "top border"},
    {Look::Disabled, 44, 24, {201, 199, 186}, "bottom border"},
    {Look::Disabled, 0, 12, {201, 199, 186}, "left border"},
    {Look::Disabled, 88, 12, {201, 199, 186}, "right border"},
    {Look::Disabled, 0, 0, {201, 199, 186}, "cut-away corner"},
    {Look::Disabled, 0, 1, {216, 213, 199}, "dark (0,1)"},
    {Look::Disabled, 1, 1, {216, 213, 199}, "dark (1,1)"},
    {Look::Disabled, 1, 0, {216, 213, 199}, "dark (1,0)"},
    {Look::Disabled, 87, 0, {216, 213, 199}, "dark (W-2,0)"},
    {Look::Disabled, 87, 1, {216, 213, 199}, "dark (W-2,1)"},
    {Look::Disabled, 88, 1, {216, 213, 199}, "dark (W-1,1)"},
    {Look::Disabled, 0, 23, {216, 213, 199}, "dark (0,H-2)"},
    {Look::Disabled, 1, 23, {216, 213, 199}, "dark (1,H-2)"},
    {Look::Disabled, 1, 24, {216, 213, 199}, "dark (1,H-1)"},
    {Look::Disabled, 88, 23, {216, 213, 199}, "dark (W-1,H-2)"},
    {Look::Disabled, 87, 23, {216, 213, 199}, "dark (W-2,H-2)"},
    {Look::Disabled, 87, 24, {216, 213, 199}, "dark (W-2,H-1)"},
    {Look::Disabled, 1, 2, {234, 233, 222}, "light (1,2)"},
    {Look::Disabled, 2, 1, {234, 233, 222}, "light (2,1)"},
    {Look::Disabled, 86, 1, {234, 233, 222}, "light (W-3,1)"},
    {Look::Disabled, 87, 2, {234, 233, 222}, "light (W-2,2)"},
    {Look::Disabled, 1, 22, {234, 233, 222}, "light (1,H-3)"},
    {Look::Disabled, 2, 23, {234, 233, 222}, "light (2,H-2)"},
    {Look::Disabled, 87, 22, {234, 233, 222}, "light (W-2,H-3)"},
    {Look::Disabled, 86, 23, {234, 233, 222}, "light (W-3,H-2)"},

    // Focus: rows 1 and 2, 2-pixel sides in columns 1-2 and W-3 to W-2 for rows 3 to H-4,
    // then row H-3 and row H-2 with its two end pixels.
    {Look::Focus, 2, 1, {206, 231, 251}, "row 1 start"},
    {Look::Focus, 44, 1, {206, 231, 251}, "row 1"},
    {Look::Focus, 86, 1, {206, 231, 251}, "row 1 end"},
    {Look::Focus, 1, 2, {188, 212, 246}, "row 2 start"},
    {Look::Focus, 87, 2, {188, 212, 246}, "row 2 end"},
    {Look::Focus, 1, 3, {186, 211, 246}, "left side outer column, row 3"},
    {Look::Focus, 2, 3, {186, 211, 246}, "left side inner column, row 3"},
    {Look::Focus, 86, 3, {186, 211, 246}, "right side inner column, row 3"},
    {Look::Focus, 87, 3, {186, 211, 246}, "right side outer column, row 3"},
    {Look::Focus, 3, 3, {255, 255, 253}, "face beside the left side"},
    {Look::Focus, 85, 3, {255, 255, 253}, "face beside the right side"},
    {Look::Focus, 2, 10, {158, 190, 239}, "left side, row 10"},
    {Look::Focus, 87, 10, {158, 190, 239}, "right side, row 10"},
    {Look::Focus, 1, 21, {114, 157, 228}, "left side, last row"},
    {Look::Focus, 87, 21, {114, 157, 228}, "right side, last row"},
    {Look::Focus, 1, 22, {110, 154, 227}, "row H-3 start"},
    {Look::Focus, 44, 22, {110, 154, 227}, "row H-3"},
    {Look::Focus, 86, 22, {110, 154, 227}, "row H-3 end"},
    {Look::Focus, 87, 22, {226, 223, 214}, "row H-3 stops at W-3, the face shows"},
    {Look::Focus, 2, 23, {77, 125, 193}, "row H-2 left end"},
    {Look::Focus, 86, 23, {77, 125, 193}, "row H-2 right end"},
    {Look::Focus, 3, 23, {97, 125, 229}, "row H-2 start"},
    {Look::Focus, 44, 23, {97, 125, 229}, "row H-2"},
    {Look::Focus, 85, 23, {97, 125, 229}, "row H-2 end"},
    {Look::Focus, 1, 23, FrameInner, "inner corner"},

    // Hover: rows 1 and 2, one-pixel outer and inner sides, rows H-3 and H-2.
    {Look::Hover, 2, 1, {255, 240, 207}, "row 1 start"},
    {Look::Hover, 44, 1, {255, 240, 207}, "row 1"},
    {Look::Hover, 86, 1, {255, 240, 207}, "row 1 end"},
    {Look::Hover, 2, 2, {253, 216, 137}, "row 2"},
    {Look::Hover, 86, 2, {253, 216, 137}, "row 2 inside the sides"},
    {Look::Hover, 1, 2, {254, 223, 154}, "left outer side, row 2"},
    {Look::Hover, 87, 2, {254, 223, 154}, "right outer side, row 2"},
    {Look::Hover, 1, 10, {246, 199, 98}, "left outer side, row 10"},
    {Look::Hover, 87, 10, {246, 199, 98}, "right outer side, row 10"},
    {Look::Hover, 1, 18, {238, 175, 42}, "outer side reaches its last colour"},
    {Look::Hover, 1, 22, {238, 175, 42}, "left outer side, row H-3"},
    {Look::Hover, 2, 3, {252, 210, 121}, "left inner side, row 3"},
    {Look::Hover, 86, 3, {252, 210, 121}, "right inner side, row 3"},
    {Look::Hover, 2, 10, {245, 182, 65}, "left inner side, row 10"},
    {Look::Hover, 2, 12, {243, 174, 49}, "inner side reaches its last colour"},
    {Look::Hover, 86, 12, {243, 174, 49}, "right inner side, row 12"},
    {Look::Hover, 3, 10, {248, 248, 246}, "face beside the inner side"},
    {Look::Hover, 3, 22, {243, 174, 49}, "row H-3 start"},
    {Look::Hover, 44, 22, {243, 174, 49}, "row H-3"},
    {Look::Hover, 87, 22, {243, 174, 49}, "row H-3 runs over the right outer side"},
    {Look::Hover, 2, 23, {229, 151, 0}, "row H-2 start"},
    {Look::Hover, 44, 23, {229, 151, 0}, "row H-2"},
    {Look::Hover, 86, 23, {229, 151, 0}, "row H-2 end"},
    {Look::Hover, 1, 23, FrameInner, "inner corner"},
};

TEST(PushButtonFaces, EveryLookPaintsItsColoursPixelForPixel) {
    std::map<Look, QImage> faces;
    for (const FacePixel& row : FacePixels) {
        // A look is painted once, when its first row comes up, so the order of the table does not
        // matter.
        if (!faces.contains(row.look)) {
            faces[row.look] = faceOf(row.look);
            // Checked before a pixel is read, since the table's coordinates hold only for an 89 x
            // 25 image.
            ASSERT_EQ(faces[row.look].size(), QSize(ButtonWidth, ButtonHeight));
        }
        // EXPECT lets the loop go on, so one run lists all the wrong pixels of the table.
        EXPECT_EQ(pixelAt(faces[row.look], row.x, row.y), row.expected)
            << nameOf(row.look) << " look, " << row.what << " at (" << row.x << ", " << row.y
            << ")";
    }
}

// The whole surface in each state a user can bring the button into, against the face, glow
// and caption ink drawn straight from ButtonFaces and ButtonCaption: the wrong face for a state,
// a glow on the wrong face, a caption in the wrong colour or a stale pixel anywhere fails.
enum class Face { Normal, Pressed, Disabled };
// One value, not two flags, because the glows exclude each other: a focused button under the
// pointer shows the hover glow alone.
enum class Glow { None, Hover, Focus };
// Kept apart from the glow because the two can differ: a press held under the pointer has no glow
// but still draws its caption in the hover colour.
enum class Ink { Text, Hover, Disabled };

// Text and hover text are both black by default, so without two distinct colours a caption drawn
// with the wrong one would go unnoticed.
const QColor OwnText(0, 0, 160);
const QColor OwnHover(170, 0, 0);
// The "&" also gives the button the key S, which the access key case in the click test relies on.
const QString Caption = QStringLiteral("&Scan");

// Layers the parts in a fixed order: the face first, then a glow over it, then the frame, the
// caption last. A glow drawn before its face would be painted over.
QImage composed(QSize size, Face face, Glow glow, Ink ink, const QFont& font) {
    // A new QImage has undefined pixels, so the calls below must cover the whole surface between
    // them for the comparison to mean anything.
    QImage surface(size, QImage::Format_RGB32);
    // The normal face leaves the background visible in rows 1 and 2, so the colour has to be
    // handed in.
    const QRgb background = qRgb(Background.r, Background.g, Background.b);
    switch (face) {
    case Face::Normal:
        DrawNormalFace(surface, background);
        break;
    case Face::Pressed:
        DrawPressedFace(surface, background);
        break;
    case Face::Disabled:
        DrawDisabledFace(surface);
        break;
    }
    if (glow == Glow::Hover) {
        DrawHoverHighlight(surface);
    } else if (glow == Glow::Focus) {
        DrawFocusHighlight(surface);
    }
    // The disabled face has its own pale border, which the dark blue frame would paint over.
    if (face != Face::Disabled) {
        DrawFrame(surface);
    }
    // The disabled ink is fixed: neither of the two colours set on the button applies to it.
    const QColor colour = ink == Ink::Text    ? OwnText
                          : ink == Ink::Hover ? OwnHover
                                              : QColor(161, 161, 146);
    DrawCaption(surface, Caption, font, colour);
    return surface;
}

// Sends the press straight to the button, so it arrives whether or not the window is active. No
// release follows, which leaves the key held.
void keyDown(PushButton& button, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
}

struct StateCase {
    const char* name;
    // Brings button 0 of a two-button window into the state.
    std::function<void(ButtonWindow&, PushButton&)> reach;
    // Face, glow and ink are expected separately, since a state may change one and leave the
    // others.
    Face face;
    Glow glow;
    Ink ink;
    // The mouse button the steps leave held, released once the surface is taken.
    Qt::MouseButton held = Qt::NoButton;
};

TEST(PushButtonFaces, EveryStateShowsExactlyItsFaceGlowAndCaption) {
    using W = ButtonWindow;
    using B = PushButton;
    // The cases come in near pairs that differ by one step, so a failure points at that step.
    // Disabling the button itself changes its face, while disabling only its window is expected to
    // leave the normal face and text colour.
    const StateCase cases[] = {
        {"at rest", [](W&, B&) {}, Face::Normal, Glow::None, Ink::Text},
        {"under the pointer", [](W&, B& b) { sendEnter(b); }, Face::Normal, Glow::Hover,
         Ink::Hover},
        {"with the keyboard focus", [](W&, B& b) { b.setFocus(); }, Face::Normal, Glow::Focus,
         Ink::Text},
        {"focused and under the pointer",
         [](W&, B& b) {
             b.setFocus();
             sendEnter(b);
         },
         Face::Normal, Glow::Hover, Ink::Hover},
        {"left press held, no pointer reported over it",
         [](W&, B& b) { QTest::mousePress(&b, Qt::LeftButton, {}, Centre); }, Face::Pressed,
         Glow::None, Ink::Text, Qt::LeftButton},
        {"left press held under the pointer",
         [](W&, B& b) {
             // The enter event is what turns the caption to the hover colour; the case above sends
             // the same press without it and expects the plain text colour.
             sendEnter(b);
             QTest::mousePress(&b, Qt::LeftButton, {}, Centre);
         },
         Face::Pressed, Glow::None, Ink::Hover, Qt::LeftButton},
        {"clicked, the pointer still over it",
         [](W&, B& b) {
             sendEnter(b);
             QTest::mouseClick(&b, Qt::LeftButton, {}, Centre);
         },
         Face::Normal, Glow::Hover, Ink::Hover},
        {"clicked, then the pointer gone",
         [](W&, B& b) {
             sendEnter(b);
             QTest::mouseClick(&b, Qt::LeftButton, {}, Centre);
             // The click gave the button the focus, so once the pointer is gone the focus glow
             // appears in place of the hover glow.
             sendLeave(b);
         },
         Face::Normal, Glow::Focus, Ink::Text},
        {"left press dragged off",
         [](W&, B& b) {
             sendEnter(b);
             QTest::mousePress(&b, Qt::LeftButton, {}, Centre);
             // No leave event is sent here: the move to a point outside has to be enough to drop
             // the pressed face and the hover colour while the mouse button is still down.
             QTest::mouseMove(&b, OutsideRight);
         },
         Face::Normal, Glow::Focus, Ink::Text, Qt::LeftButton},
        {"left press dragged off and back",
         [](W&, B& b) {
             sendEnter(b);
             QTest::mousePress(&b, Qt::LeftButton, {}, Centre);
             QTest::mouseMove(&b, OutsideRight);
             // Coming back with the button still held presses it again, and the hover colour
             // returns with it.
             QTest::mouseMove(&b, Centre);
         },
         Face::Pressed, Glow::None, Ink::Hover, Qt::LeftButton},
        {"left press dragged off, back and released",
         [](W&, B& b) {
             sendEnter(b);
             QTest::mousePress(&b, Qt::LeftButton, {}, Centre);
             QTest::mouseMove(&b, OutsideRight);
             QTest::mouseMove(&b, Centre);
             // Unlike a plain click under the pointer, this release ends with the focus glow and
             // the plain text colour, although it happens over the button.
             QTest::mouseRelease(&b, Qt::LeftButton, {}, Centre);
         },
         Face::Normal, Glow::Focus, Ink::Text},
        {"right press held", [](W&, B& b) { QTest::mousePress(&b, Qt::RightButton, {}, Centre); },
         Face::Normal, Glow::Focus, Ink::Text, Qt::RightButton},
        {"Space held on a button never clicked",
         [](W&, B& b) {
             b.setFocus();
             // Without an earlier click the key leaves the face as it was, showing only the focus
             // glow.
             keyDown(b, Qt::Key_Space);
         },
         Face::Normal, Glow::Focus, Ink::Text},
        {"Space held after a click",
         [](W&, B& b) {
             // The left click is what makes the difference to the case above: after it, the same
             // key press shows the pressed face.
             QTest::mouseClick(&b, Qt::LeftButton, {}, Centre);
             keyDown(b, Qt::Key_Space);
         },
         Face::Pressed, Glow::None, Ink::Text},
        {"Enter held after a click",
         [](W&, B& b) {
             QTest::mouseClick(&b, Qt::LeftButton, {}, Centre);
             keyDown(b, Qt::Key_Return);
         },
         Face::Pressed, Glow::None, Ink::Text},
        {"focus regained after a click",
         [](W& w, B& b) {
             QTest::mouseClick(&b, Qt::LeftButton, {}, Centre);
             w.button(1).setFocus();
             // After a click, getting the focus back is enough to show the pressed face, with no
             // key or mouse button down.
             b.setFocus();
         },
         Face::Pressed, Glow::None, Ink::Text},
        {"focus lost after a click",
         [](W& w, B& b) {
             QTest::mouseClick(&b, Qt::LeftButton, {}, Centre);
             // The second button takes the focus, so neither a glow nor the pressed face remains.
             w.button(1).setFocus();
         },
         Face::Normal, Glow::None, Ink::Text},
        {"disabled", [](W&, B& b) { b.setEnabled(false); }, Face::Disabled, Glow::None,
         Ink::Disabled},
        {"disabled while focused under the pointer",
         [](W&, B& b) {
             b.setFocus();
             sendEnter(b);
             // Disabling wins over focus and pointer: both were set just before, and neither
             // leaves a glow or its ink.
             b.setEnabled(false);
         },
         Face::Disabled, Glow::None, Ink::Disabled},
        {"in a disabled window", [](W& w, B&) { w.window().setEnabled(false); }, Face::Normal,
         Glow::None, Ink::Text},
        {"resized while shown", [](W&, B& b) { b.resize(120, 40); }, Face::Normal, Glow::None,
         Ink::Text},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two buttons, because some cases need somewhere else for the focus to go.
        ButtonWindow window(2);
        PushButton& button = window.button();
        button.setCaption(Caption);
        button.setTextColor(OwnText);
        button.setHoverTextColor(OwnHover);
        c.reach(window, button);
        // A deep copy, so that what the release below makes the button draw does not reach the
        // image being checked.
        const QImage shown = button.surface().copy();
        if (c.held != Qt::NoButton) {
            // Ends the press before the window is destroyed, so that it cannot run on into the
            // next case.
            QTest::mouseRelease(&button, c.held, {}, OutsideRight);
        }
        // The size is read after the steps, so the resized case expects a 120 x 40 image, and a
        // surface still at 89 x 25 fails the size check below.
        const QImage expected = composed(button.size(), c.face, c.glow, c.ink, button.font());
        ASSERT_EQ(shown.size(), expected.size());
        const auto wrong = differingPixels(shown, expected);
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " pixels differ, the first at ("
                                   << wrong.front().x() << ", " << wrong.front().y() << ")";
    }
}

// A window may open a dialog of its own when the click arrives, and the button shows whatever
// it drew last meanwhile: by then the face must be back at rest, however the click came.
TEST(PushButtonFaces, TheClickArrivesWithTheFaceAtRest) {
    // Builds a step for one key. The inner lambda captures the key by value because it runs after
    // this one has returned.
    const auto keyUpAndDown = [](int key) {
        return [key](ButtonWindow&, PushButton& b) {
            keyDown(b, key);
            // Pixel (44, 3) is 239, 238, 231 on the pressed face and 255, 255, 253 on the normal
            // one, so this proves there was a pressed face to undo. On failure only the lambda
            // returns: no release is sent, and the count of clicks below fails too.
            ASSERT_EQ(pixelAt(b.surface(), 44, 3), (Rgb{239, 238, 231})) << "not pressed first";
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(&b, &release);
        };
    };
    const struct {
        const char* name;
        std::function<void(ButtonWindow&, PushButton&)> click;
    } ways[] = {
        {"mouse",
         [](ButtonWindow&, PushButton& b) { QTest::mouseClick(&b, Qt::LeftButton, {}, Centre); }},
        {"Space", keyUpAndDown(Qt::Key_Space)},
        {"Enter", keyUpAndDown(Qt::Key_Return)},
        {"access key",
         [](ButtonWindow& w, PushButton&) {
             // Sent to the window, not the button, so the click has to come through the access
             // key.
             QTest::keyClick(&w.window(), Qt::Key_S, Qt::AltModifier);
         }},
        {"accessible press",
         [](ButtonWindow&, PushButton& b) {
             QAccessible::queryAccessibleInterface(&b)->actionInterface()->doAction(
                 QAccessibleActionInterface::pressAction());
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ButtonWindow window;
        PushButton& button = window.button();
        button.setCaption(Caption);
        // A first click makes the keys show the pressed face while they are down.
        QTest::mouseClick(&button, Qt::LeftButton, {}, Centre);
        // Taken after the first click, so the reference already includes the focus glow which that
        // click brought.
        const QImage atRest = button.surface().copy();
        std::vector<QImage> seen;
        // The surface is copied inside the handler, at the moment the click arrives. Looking after
        // the event would miss a face that is put back only once the handlers have returned.
        QObject::connect(&button, &PushButton::clicked, &button,
                         [&] { seen.push_back(button.surface().copy()); });
        way.click(window, button);
        // Exactly one click, which also guarantees that front() below has an image to return.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(differingPixels(seen.front(), atRest).empty());
    }
}

TEST(PushButtonFaces, ShapeCutsAwayExactlyTheFourCornerPixels) {
    ButtonWindow window;
    const QRegion shape = window.button().mask();
    for (const QPoint corner : {QPoint(0, 0), QPoint(88, 0), QPoint(0, 24), QPoint(88, 24)}) {
        EXPECT_FALSE(shape.contains(corner)) << corner.x() << ", " << corner.y();
    }
    // The rectangles of a QRegion do not overlap, so their areas add up to the number of pixels:
    // 89 * 25 - 4 = 2221. With the four corners shown to be outside and the bounding box
    // unchanged, no other pixel can be missing.
    int inside = 0;
    for (const QRect& rect : shape) {
        inside += rect.width() * rect.height();
    }
    EXPECT_EQ(inside, ButtonWidth * ButtonHeight - 4);
    EXPECT_EQ(shape.boundingRect(), QRect(0, 0, ButtonWidth, ButtonHeight));
}

TEST(PushButtonFaces, ClickOnACutAwayCornerMissesTheButton) {
    ButtonWindow window;
    PushButton& button = window.button();
    QSignalSpy clicks(&button, &PushButton::clicked);
    const QPoint origin = button.mapTo(&window.window(), QPoint(0, 0));
    // Clicks go to the native window so that Qt looks up the widget under the point and takes the
    // mask into account. Sent to the button directly, they would skip that lookup.
    QWindow* handle = window.window().windowHandle();

    QTest::mouseClick(handle, Qt::LeftButton, {}, origin + QPoint(88, 24));
    EXPECT_EQ(clicks.count(), 0) << "corner (W-1, H-1)";
    QTest::mouseClick(handle, Qt::LeftButton, {}, origin);
    EXPECT_EQ(clicks.count(), 0) << "corner (0, 0)";
    // Shows that the coordinates are right: one pixel along from the corner the click counts, so
    // the two misses are due to the shape.
    QTest::mouseClick(handle, Qt::LeftButton, {}, origin + QPoint(1, 0));
    EXPECT_EQ(clicks.count(), 1) << "the frame pixel beside the corner is the button's";
}

TEST(PushButtonFaces, TinyButtonsDrawEveryLookInsideTheirSurface) {
    // At these sizes positions counted from the far edge can fall outside the image: with a height
    // of 3, row H-4 is -1, and with a width of 2, column W-3 is -1.
    for (const int width : {1, 2, 3, 4, 6}) {
        for (const int height : {1, 2, 3, 4, 6}) {
            ButtonWindow window(1, QSize(width, height));
            PushButton& button = window.button();
            // One button goes through the looks in turn, with Disabled last because a disabled
            // button no longer takes the input that the others need.
            for (const Look look : {Look::Hover, Look::Focus, Look::Pressed, Look::Disabled}) {
                enterLook(button, look);
                EXPECT_EQ(button.surface().size(), QSize(width, height))
                    << width << " x " << height << ", " << nameOf(look);
                // The press must end before the next look, and releasing it outside keeps it from
                // counting as a click.
                if (look == Look::Pressed) {
                    QTest::mouseRelease(&button, Qt::LeftButton, {}, OutsideRight);
                }
            }
        }
    }
}

} // namespace
} // namespace trelin::controls::testing
