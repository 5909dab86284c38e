#include "ButtonHarness.h"
#include "controls/AccessKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace trelin::controls::testing {
namespace {

struct AccessKeyCase {
    const char* caption;
    char16_t key; // 0: none
};

TEST(PushButtonAccessKey, CaptionRulesGiveTheKeyInLowerCase) {
    const AccessKeyCase cases[] = {
        {"&Scan", u's'},
        {"Kel&uar", u'u'},
        {"&1 file", u'1'},
        {"R&&D", 0},           // only a doubled pair
        {"&&", 0},             // a doubled pair and nothing else
        {"R&&D &Hapus", u'h'}, // a doubled pair, then a single one
        {"&&&Menu", u'm'},     // the pair, then a single one right after it
        {"R&&D && more", 0},   // two doubled pairs
        {"R&&D &&x &y", 0},    // a second pair ends the search before the single one
        {"R&&D end&", 0},      // the single one after the pair ends the caption
        {"Keluar&", 0},        // the only "&" ends the caption
        {"&", 0},              // one character
        {"S", 0},              // one character
        {"", 0},
        {"Scan", 0},
        {"&Scan &Hapus", u's'}, // the first one wins
    };
    for (const AccessKeyCase& c : cases) {
        const QChar key = accessKeyOf(QString::fromUtf8(c.caption));
        EXPECT_EQ(key.unicode(), c.key) << '"' << c.caption << '"';
    }
}

TEST(PushButtonAccessKey, AltWithTheKeyClicksAndFollowsCaptionChanges) {
    ButtonWindow window;
    PushButton& button = window.button();
    QSignalSpy clicks(&button, &PushButton::clicked);

    button.setCaption(QStringLiteral("&Scan"));
    QTest::keyClick(&window.window(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1) << "Alt+S on \"&Scan\"";

    button.setCaption(QStringLiteral("S&top"));
    QTest::keyClick(&window.window(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1) << "the old key is released with the old caption";
    QTest::keyClick(&window.window(), Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 2) << "Alt+T on \"S&top\"";

    button.setCaption(QStringLiteral("&&Stop"));
    QTest::keyClick(&window.window(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 2) << "no key for \"&&Stop\"";

    button.setCaption(QStringLiteral("&Scan"));
    button.hide();
    QTest::keyClick(&window.window(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 2) << "a hidden button";

    button.show();
    button.setEnabled(false);
    QTest::keyClick(&window.window(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 2) << "a disabled button";
}

// The key comes from the caption rules above, also where another reading of the "&"s would
// find one: after two doubled pairs no key is left, and of two single ones the first counts.
TEST(PushButtonAccessKey, OnlyTheKeyTheCaptionRulesGiveClicks) {
    const struct {
        const char* caption;
        Qt::Key key;
        int clicks;
    } cases[] = {
        {"R&&D &&x &y", Qt::Key_Y, 0},  {"R&&D &&x &y", Qt::Key_X, 0},
        {"R&&D &Hapus", Qt::Key_H, 1},  {"R&&D &Hapus", Qt::Key_D, 0},
        {"&&&Menu", Qt::Key_M, 1},      {"&Scan &Hapus", Qt::Key_S, 1},
        {"&Scan &Hapus", Qt::Key_H, 0}, {"Kel&uar", Qt::Key_U, 1},
    };
    for (const auto& c : cases) {
        ButtonWindow window;
        PushButton& button = window.button();
        button.setCaption(QString::fromUtf8(c.caption));
        QSignalSpy clicks(&button, &PushButton::clicked);
        QTest::keyClick(&window.window(), c.key, Qt::AltModifier);
        EXPECT_EQ(clicks.count(), c.clicks)
            << '"' << c.caption << "\" with Alt+" << QKeySequence(c.key).toString().toStdString();
    }
}

TEST(PushButtonAccessKey, AccessKeyClickCountsAsALeftPress) {
    ButtonWindow window;
    PushButton& button = window.button();
    button.setCaption(QStringLiteral("&Scan"));
    QTest::mouseClick(&button, Qt::RightButton, {}, Centre);
    QTest::keyClick(&window.window(), Qt::Key_S, Qt::AltModifier);

    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&button, &space);
    EXPECT_EQ(pixelAt(button.surface(), 44, 3), (Rgb{239, 238, 231}));
}

} // namespace
} // namespace trelin::controls::testing
