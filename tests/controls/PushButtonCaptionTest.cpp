#include "ButtonHarness.h"
#include "controls/ButtonCaption.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace trelin::controls::testing {
namespace {

struct RowsCase {
    int surfaceHeight;
    int textHeight;
    int top;
    int bottom;
};

TEST(PushButtonCaption, RowsRoundHalvesToTheEvenInteger) {
    const RowsCase cases[] = {
        {25, 13, 6, 19},  // 6 and 19 exactly
        {25, 14, 6, 20},  // 5.5 up to 6, 19.5 up to 20
        {24, 13, 6, 18},  // 5.5 up to 6, 18.5 down to 18
        {24, 15, 4, 20},  // 4.5 down to 4, 19.5 up to 20
        {25, 30, -2, 28}, // taller than the button: -2.5 up to -2, 27.5 up to 28
        {25, 28, -2, 26}, // -1.5 down to -2, 26.5 down to 26
    };
    for (const RowsCase& c : cases) {
        const CaptionRows rows = captionRows(c.surfaceHeight, c.textHeight);
        EXPECT_EQ(rows.top, c.top) << "H " << c.surfaceHeight << ", h " << c.textHeight;
        EXPECT_EQ(rows.bottom, c.bottom) << "H " << c.surfaceHeight << ", h " << c.textHeight;
    }
}

struct ColourCase {
    Look look;
    bool ownColours; // textColor (0, 0, 160) and hoverTextColor (170, 0, 0) instead of the defaults
    Rgb expected;
};

TEST(PushButtonCaption, ColourFollowsTheLook) {
    const ColourCase cases[] = {
        {Look::Normal, false, {0, 0, 0}},        {Look::Hover, false, {0, 0, 0}},
        {Look::Normal, true, {0, 0, 160}},       {Look::Focus, true, {0, 0, 160}},
        {Look::Pressed, true, {0, 0, 160}},      {Look::Hover, true, {170, 0, 0}},
        {Look::Disabled, true, {161, 161, 146}},
    };
    for (const ColourCase& c : cases) {
        const auto setup = [&c](PushButton& button) {
            if (c.ownColours) {
                button.setTextColor(QColor(0, 0, 160));
                button.setHoverTextColor(QColor(170, 0, 0));
            }
        };
        const QImage with = faceOf(c.look, QStringLiteral("HHH"), setup);
        const QImage without = faceOf(c.look, {}, setup);
        // The caption's pixels are those that differ from the same look without a caption.
        const auto ink = differingPixels(with, without);
        ASSERT_FALSE(ink.empty()) << nameOf(c.look) << ": no caption drawn";
        for (const QPoint point : ink) {
            ASSERT_EQ(pixelAt(with, point.x(), point.y()), c.expected)
                << nameOf(c.look) << (c.ownColours ? " with own colours" : " by default")
                << ", caption pixel at (" << point.x() << ", " << point.y() << ")";
        }
    }
}

TEST(PushButtonCaption, SingleAmpersandUnderlinesInsteadOfShowing) {
    const QImage empty = faceOf(Look::Normal);
    const QImage plain = faceOf(Look::Normal, QStringLiteral("Scan"));
    const QImage marked = faceOf(Look::Normal, QStringLiteral("&Scan"));

    const auto ink = differingPixels(plain, empty);
    ASSERT_FALSE(ink.empty());
    const auto [top, bottom] = std::minmax_element(
        ink.begin(), ink.end(), [](QPoint a, QPoint b) { return a.y() < b.y(); });
    const int middle = (top->y() + bottom->y()) / 2;

    const auto changed = differingPixels(marked, plain);
    ASSERT_FALSE(changed.empty()) << "no underline under the access key";
    for (const QPoint point : changed) {
        // A drawn "&" would shift the whole caption; an underline only adds pixels low down.
        EXPECT_GT(point.y(), middle) << "(" << point.x() << ", " << point.y() << ")";
    }
}

TEST(PushButtonCaption, CaptionSitsInTheMiddleOfTheButton) {
    const auto ink =
        differingPixels(faceOf(Look::Normal, QStringLiteral("HHH")), faceOf(Look::Normal));
    ASSERT_FALSE(ink.empty());
    const auto [left, right] = std::minmax_element(
        ink.begin(), ink.end(), [](QPoint a, QPoint b) { return a.x() < b.x(); });
    const auto [top, bottom] = std::minmax_element(
        ink.begin(), ink.end(), [](QPoint a, QPoint b) { return a.y() < b.y(); });
    // Within a pixel or two of the centre both ways; glyph side bearings are not symmetric.
    EXPECT_LE(std::abs((left->x() + right->x()) - (ButtonWidth - 1)), 3);
    EXPECT_LE(std::abs((top->y() + bottom->y()) - (ButtonHeight - 1)), 6);
}

} // namespace
} // namespace trelin::controls::testing
