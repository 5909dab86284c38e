// The About window: the credits and their scroll driven tick by tick, "Visit", and the main
// window disabled while the window is open.

#include "auxwindows/AboutWindow.h"

#include "WindowTestKit.h"
#include "auxwindows/AboutCredits.h"
#include "controls/Fonts.h"
#include "controls/PushButton.h"
#include "support/Ink.h"
#include "support/ScriptedDialogs.h"
#include "view/WebAddresses.h"

#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace trelin::auxwindows {
namespace {

using namespace testing;

TEST(AboutCreditsTest, SixteenLinesEachEndedByCarriageReturnAndLineFeed) {
    const QString credits = aboutCredits();
    ASSERT_TRUE(credits.endsWith(QStringLiteral("\r\n")));
    // The last line end is taken off first, or the split would give an empty seventeenth piece.
    const QStringList lines = credits.chopped(2).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 16);
    // With sixteen pairs already found by the split, equal counts leave no room for a lone
    // carriage return or line feed.
    EXPECT_EQ(credits.count(QLatin1Char('\n')), 16);
    EXPECT_EQ(credits.count(QLatin1Char('\r')), 16);

    EXPECT_EQ(lines[0], QStringLiteral("Trelin Antivirus"));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("2011"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QString(33, QLatin1Char('-')));
    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(lines[5], QStringLiteral("Tim Trelin Antivirus"));
    EXPECT_EQ(lines[7], QString());
    EXPECT_EQ(lines[9], QStringLiteral("Tim Trelin Antivirus"));
    // The phrase may be broken across these lines, so they are joined by spaces before the search.
    EXPECT_TRUE((lines[11] + QLatin1Char(' ') + lines[12] + QLatin1Char(' ') + lines[13])
                    .contains(QStringLiteral("antivirus terbaik di Indonesia")));
    EXPECT_EQ(lines[15], QString::fromLatin1(view::DownloadPageAddress));
    // No person and no e-mail address is named.
    EXPECT_FALSE(credits.contains(QLatin1Char('@')));
}

// The tops in twips after each tick, from the opening: 2000, 1980, ... down to -5800, then 2090
// in the tick that would go below -5800, then on from there.
TEST(AboutCreditsTest, TheScrollRisesTwentyTwipsAndStartsAgainBelowMinus5800) {
    // Gives 390 tops, the last exactly -5800: that value is still shown, and only the step beyond
    // it starts again.
    std::vector<int> expected;
    for (int top = 1980; top >= -5800; top -= 20) {
        expected.push_back(top);
    }
    expected.push_back(2090);
    expected.push_back(2070);
    expected.push_back(2050);

    std::vector<int> seen;
    int top = CreditsFirstTop;
    EXPECT_EQ(top, 2000);
    for (std::size_t tick = 0; tick < expected.size(); ++tick) {
        top = nextCreditsTop(top);
        seen.push_back(top);
    }
    EXPECT_EQ(seen, expected);
}

class AboutWindowTest : public ::testing::Test {
protected:
    QWidget& text1() { return child<QTextEdit>(window, "credits"); }
    QTimer& timer() { return child<QTimer>(window, "scrollTimer"); }

    RecordingShell shell;
    OwnerWindow owner;
    ::trelin::testing::ScriptedDialogs dialogs{::trelin::testing::ScriptedDialogs::Kind::Message};
    // Declared last because it is built with the three above and has to be destroyed before them.
    AboutWindow window{&owner, shell, dialogs};
};

TEST_F(AboutWindowTest, EveryTickMovesTheCreditsAndAFullCycleComesBack) {
    openWindow(window);
    ASSERT_EQ(window.creditsTop(), 2000);
    // 2000 twips at 15 to the pixel are 133.3, shown at 133.
    EXPECT_EQ(text1().y(), 133);

    std::vector<int> tops;
    // 390 ticks lead from 2000 to -5800, one more starts again at 2090, and the last shows the
    // scroll going on. The check inside multiplies the pixels back because dividing a negative top
    // would round towards zero: -20 belongs at pixel -2, not -1.
    for (int tick = 0; tick < 392; ++tick) {
        window.scrollTick();
        tops.push_back(window.creditsTop());
        // The text box sits where its top says, in whole pixels rounded down.
        ASSERT_TRUE(text1().y() * 15 <= window.creditsTop() &&
                    window.creditsTop() < text1().y() * 15 + 15)
            << "top " << window.creditsTop() << " shown at " << text1().y();
    }
    EXPECT_EQ(tops[0], 1980);
    EXPECT_EQ(tops[389], -5800);
    EXPECT_EQ(tops[390], 2090);
    EXPECT_EQ(tops[391], 2070);

    // From 2090 a whole cycle takes 395 ticks.
    for (int tick = 0; tick < 394; ++tick) {
        // The loop above ended at 2070, one tick into the cycle, so 394 complete it. Starting from
        // 2090 the lowest top is -5790, as the next step would be -5810.
        window.scrollTick();
    }
    EXPECT_EQ(window.creditsTop(), 2090);
}

TEST_F(AboutWindowTest, ScrollsEveryFiftyMillisecondsOnlyWhileOpen) {
    // The window already exists here, so it is the opening, not the construction, that has to
    // start the timer.
    EXPECT_FALSE(timer().isActive());
    openWindow(window);
    EXPECT_TRUE(timer().isActive());
    EXPECT_EQ(timer().interval(), 50);
    window.close();
    EXPECT_FALSE(timer().isActive());
}

TEST_F(AboutWindowTest, OpeningAgainStartsTheCreditsFrom2000) {
    openWindow(window);
    // Leaves the credits in mid-scroll, at 860, so that going on from there differs from starting
    // anew.
    for (int tick = 0; tick < 57; ++tick) {
        window.scrollTick();
    }
    ASSERT_EQ(window.creditsTop(), 2000 - 57 * 20);
    window.close();

    openWindow(window);
    EXPECT_EQ(window.creditsTop(), 2000);
    EXPECT_EQ(text1().y(), 133);
}

TEST_F(AboutWindowTest, VisitOpensTheDownloadPageAndLeavesTheWindowOpen) {
    openWindow(window);
    // Pressed twice, to show that the first visit leaves the button working.
    for (int press = 1; press <= 2; ++press) {
        click(child<QWidget>(window, "visitButton"));
        EXPECT_TRUE(window.isVisible());
    }
    EXPECT_EQ(shell.addresses, std::vector<std::string>(2, view::DownloadPageAddress));
    // The main window stays locked, since a visit does not end the About window.
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(AboutWindowTest, VisitWithoutABrowserShowsTheAddress) {
    // Makes the recording shell report that no browser could be opened.
    shell.succeeds = false;
    openWindow(window);
    click(child<QWidget>(window, "visitButton"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The message belongs to the About window, the main one behind it being disabled.
    EXPECT_EQ(dialogs.messages[0].owner, &window);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Browser tidak dapat dibuka"));
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("Tidak ada browser yang dapat dibuka. Kunjungi alamat ini dengan "
                             "browser Anda:\n") +
                  QString::fromUtf8(view::DownloadPageAddress));
    EXPECT_TRUE(window.isVisible());
}

class AboutWindowOwnerTest : public AboutWindowTest,
                             public ::testing::WithParamInterface<CloseWay> {};

TEST_P(AboutWindowOwnerTest, DisablesTheMainWindowWhileOpenAndEnablesItHoweverClosed) {
    // The second round shows that closing left nothing behind: the same window must open, lock its
    // owner and release it again.
    for (int opening = 1; opening <= 2; ++opening) {
        openWindow(window);
        EXPECT_FALSE(owner.isEnabled()) << "opening " << opening;
        closeBy(window, GetParam(), "closeButton");
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(owner.isEnabled()) << "opening " << opening;
        EXPECT_FALSE(timer().isActive());
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutWindowOwnerTest,
                         ::testing::Values(CloseWay::Button, CloseWay::CloseBox),
                         [](const auto& named) {
                             // The text becomes part of the test's name, where GoogleTest allows
                             // no spaces.
                             return named.param == CloseWay::Button ? "Tutup" : "CloseBox";
                         });

TEST_F(AboutWindowTest, LooksAsLaidOut) {
    openWindow(window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tentang Trelin"));
    EXPECT_EQ(window.size(), QSize(316, 211));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0, 0, 128));
    // Places are in twips, 15 to the pixel.
    expectPlaces(window, {{"creditsArea", {240, 240, 4215, 2175}},
                          {"visitButton", {1680, 2640, 1335, 375}},
                          {"closeButton", {3120, 2640, 1335, 375}}});
    EXPECT_EQ(child<QWidget>(window, "creditsArea").palette().color(QPalette::Window),
              QColor(255, 255, 255));

    auto& text = child<QTextEdit>(window, "credits");
    // Qt clips a child to its parent, and this is what makes the area a viewport for the taller
    // text.
    EXPECT_EQ(text.parentWidget(), &child<QWidget>(window, "creditsArea"));
    // The width is the area's 4215 twips, 281 pixels. The height is about three times the area's
    // 145 pixels, so only part of the credits shows at a time.
    EXPECT_EQ(text.size(), QSize(281, 433));
    // Sixteen lines, and the empty piece after the last line end.
    EXPECT_EQ(text.toPlainText().split(QLatin1Char('\n')).size(), 17);
    EXPECT_EQ(text.toPlainText(),
              aboutCredits().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_FALSE(text.isReadOnly());
    EXPECT_EQ(text.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(text.palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(text.palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_TRUE(text.font().bold());
    EXPECT_EQ(text.document()->defaultTextOption().alignment(), Qt::AlignHCenter);
    // Every credits line fits the box's width, so none wraps onto a second line.
    const QFontMetrics metrics(text.font());
    for (const QString& line : aboutCredits().split(QStringLiteral("\r\n"))) {
        EXPECT_LT(metrics.horizontalAdvance(line), text.width() - 4) << line.toStdString();
    }
    EXPECT_EQ(child<controls::PushButton>(window, "visitButton").caption(),
              QStringLiteral("Visit"));
    // The tab order of the layout: the viewport, the credits, Visit, Tutup.
    QWidget* focused = &child<QWidget>(window, "creditsArea");
    EXPECT_TRUE(focused->hasFocus());
    // Ends where it began, so the order is a closed ring. An editable QTextEdit takes Tab as text
    // unless told that the key changes focus, so leaving the credits checks that setting too.
    for (const char* next : {"credits", "visitButton", "closeButton", "creditsArea"}) {
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = &child<QWidget>(window, next);
        EXPECT_TRUE(focused->hasFocus()) << next;
    }
    EXPECT_EQ(child<controls::PushButton>(window, "closeButton").caption(),
              QStringLiteral("Tutup"));
}

// Bold has to show next to the layout's regular Tahoma: the credits carry at least 1.2 times the
// ink of the same lines in the regular face of their size, and no line reaches the box's edge.
TEST_F(AboutWindowTest, TheCreditsLookBoldAndStayInsideTheirBox) {
    openWindow(window);
    auto& text = child<QTextEdit>(window, "credits");
    // Kept before measuring, since the callback below empties the box and has to be able to fill
    // it again.
    const QString credits = text.toPlainText();
    const auto measured = trelin::testing::measureBold(
        text, controls::tahomaPixels(text.font().pixelSize()),
        [&](bool shown) { text.setPlainText(shown ? credits : QString()); });
    EXPECT_GE(measured.ratio(), 1.2);
    // The ink must stay clear of the edge by one pixel at the left and top and two at the right
    // and bottom; ink at the very edge would suggest letters cut off.
    EXPECT_TRUE(text.rect().adjusted(1, 1, -2, -2).contains(measured.bold.box))
        << measured.bold.box.x() << "," << measured.bold.box.y() << " " << measured.bold.box.width()
        << "x" << measured.bold.box.height();
}

TEST_F(AboutWindowTest, TakesTheMainWindowsIconWhenItOpens) {
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // Set after the About window was built, so only an icon taken at opening can match.
    owner.setWindowIcon(QIcon(red));
    openWindow(window);
    // Copies of a QIcon share their cache key, while an equal-looking icon made separately has
    // another.
    EXPECT_EQ(window.windowIcon().cacheKey(), owner.windowIcon().cacheKey());
}

} // namespace
} // namespace trelin::auxwindows
