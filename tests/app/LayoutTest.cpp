/*
 * Holds the main window to a fixed look: its size, the place of each control, captions, fonts,
 * menu entries and the weight of bold text. Controls are looked up through the harness by object
 * name and their geometry is compared to the pixel. Boldness is not just read from the font but
 * measured: the drawn ink of a caption, or of the banner's title, is set against the same text in
 * the regular face, with one minimum ratio for all. The box around that ink also shows whether
 * letters are clipped or leave their place.
 */
#include "AppHarness.h"
#include "controls/Artwork.h"
#include "controls/Fonts.h"
#include "controls/PushButton.h"
#include "support/Ink.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace trelin::testing {
namespace {

TEST(AntivirusLayout, WindowIsFramelessNavyAndSevenHundredThirtyByThreeEightyOne) {
    AppHarness harness;
    // The window is not shown here: its size, flags, palette and icon have to be right from
    // construction.
    auto& window = harness.window();
    EXPECT_EQ(window.size(), QSize(730, 381));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Trelin Antivirus"));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0, 0, 128));
    EXPECT_FALSE(window.windowIcon().isNull());
}

TEST(AntivirusLayout, EveryControlSitsWhereTheLayoutPutsItInTwipsOverFifteen) {
    // Each place is x, y, width and height in pixels. At 96 pixels to the inch a pixel is 15
    // twips, so a button 25 pixels high is 375 twips. The six buttons of the right column start 32
    // pixels apart, which leaves 7 pixels between them.
    const struct {
        const char* name;
        QRect place;
    } controls[] = {
        {"banner", {0, 0, 729, 107}},
        {"examinedLabel", {24, 120, 73, 17}},
        {"examinedColon", {112, 120, 9, 17}},
        {"examinedCount", {128, 120, 57, 17}},
        {"status", {224, 120, 409, 17}},
        {"totalLabel", {24, 136, 65, 17}},
        {"totalColon", {112, 136, 9, 17}},
        {"totalCount", {128, 136, 57, 17}},
        {"percentComplete", {472, 136, 169, 17}},
        {"foundLabel", {24, 152, 81, 17}},
        {"foundColon", {112, 152, 9, 17}},
        {"foundCount", {128, 152, 57, 17}},
        {"progressBar", {192, 160, 465, 17}},
        {"resultList", {8, 184, 609, 153}},
        {"scanButton", {632, 184, 89, 25}},
        {"deleteButton", {632, 216, 89, 25}},
        {"quarantineButton", {632, 248, 89, 25}},
        {"menuButton", {632, 280, 89, 25}},
        {"exitButton", {632, 312, 89, 25}},
        {"updateButton", {632, 344, 89, 25}},
        {"elapsedTime", {24, 356, 121, 17}},
    };
    AppHarness harness;
    for (const auto& control : controls) {
        QWidget* widget = harness.child(control.name);
        // A missing control ends the test here, because the next line reads through the pointer.
        ASSERT_NE(widget, nullptr) << control.name;
        EXPECT_EQ(widget->geometry(), control.place) << control.name;
    }
}

TEST(AntivirusLayout, CaptionsToolTipsAndListHeadersAreTheProgramsOwn) {
    // Texts are compared character for character, so the double blank in the menu button's tip
    // counts, as do the trailing blanks in some captions below.
    const struct {
        const char* name;
        const char* toolTip;
    } buttons[] = {
        {"scanButton", "Klik disini untuk memeriksa file."},
        {"deleteButton", "Klik disini untuk menghapus virus yang terdeteksi."},
        {"quarantineButton", "Klik disini untuk memindahkan virus ke karantina."},
        {"menuButton", "Klik disini untuk menjalankan  menu tambahan."},
        {"exitButton", "Klik disini untuk Keluar."},
        {"updateButton", "Update Antivirus disini"},
    };
    AppHarness harness;
    for (const auto& button : buttons) {
        EXPECT_EQ(harness.child(button.name)->toolTip(), QString::fromUtf8(button.toolTip));
    }
    EXPECT_EQ(harness.labelText("totalLabel"), QStringLiteral("Total File  "));
    EXPECT_EQ(harness.labelText("elapsedTime"), QStringLiteral("Elapsed : 00:00:00"));
    EXPECT_EQ(harness.labelText("percentComplete"), QStringLiteral("0 % Complete..."));
    // Still empty because the window has not been shown; once start-up has run, the line holds the
    // program's name.
    EXPECT_EQ(harness.labelText("status"), QString());

    auto* list = qobject_cast<QTreeWidget*>(harness.child("resultList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->columnCount(), 4);
    const QStringList headers = {QStringLiteral("Nama Virus "), QStringLiteral("Lokasi :"),
                                 QStringLiteral("Ukuran (byte)"), QStringLiteral("Keterangan")};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(list->headerItem()->text(column), headers[column]);
    }
    // Integer division drops the remainder: 3700 / 15 gives 246.
    EXPECT_EQ(list->columnWidth(1), 3700 / 15);
}

TEST(AntivirusLayout, FixedSizeLabelsHoldTheirLongestTextsWithoutClipping) {
    AppHarness harness;
    auto& window = harness.window();
    // The longest percentage and time are put in before measuring; the other three labels are
    // measured with the captions they start with.
    window.setCaption(view::Control::PercentComplete, "100 % Complete...");
    window.setCaption(view::Control::ElapsedTime, "Elapsed : 99:59:59");
    for (const char* name :
         {"examinedLabel", "totalLabel", "foundLabel", "percentComplete", "elapsedTime"}) {
        auto* label = qobject_cast<QLabel*>(harness.child(name));
        ASSERT_NE(label, nullptr) << name;
        // Trailing blanks may run past the box; the letters may not.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text().trimmed()), label->width())
            << name << " in " << QFontInfo(label->font()).family().toStdString();
    }
}

TEST(AntivirusLayout, LabelsAndButtonsUseTahomaWhereTheMachineHasIt) {
    // Without the font Qt substitutes another family and the checks below could not hold, so the
    // test is skipped and not failed.
    if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
        GTEST_SKIP() << "Tahoma is not installed (Debian package fonts-wine)";
    }
    AppHarness harness;
    for (const char* name : {"examinedLabel", "status"}) {
        // QFontInfo tells which font was actually matched, while the QFont itself would just
        // repeat the family that was asked for.
        const QFontInfo resolved(harness.child(name)->font());
        EXPECT_EQ(resolved.family(), QStringLiteral("Tahoma")) << name;
    }
    // Bold text takes the heavier face with Tahoma Bold's widths where the machine has it.
    const bool heavyBold = QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans Condensed"));
    for (const char* name : {"elapsedTime", "scanButton"}) {
        const QFontInfo resolved(harness.child(name)->font());
        EXPECT_TRUE(resolved.bold()) << name;
        EXPECT_EQ(resolved.family(),
                  heavyBold ? QStringLiteral("DejaVu Sans Condensed") : QStringLiteral("Tahoma"))
            << name;
    }
}

// Bold has to show next to the layout's regular Tahoma: each bold caption, drawn by its control,
// carries at least 1.2 times the ink of the same caption in the regular face of its size, and
// stays whole inside the control (Wine's Tahoma Bold gives the same ink as the regular face).
constexpr double BoldInkRatio = 1.2;

TEST(AntivirusLayout, TheSixButtonCaptionsLookBoldAndSitWholeOnOneLineInsideTheButton) {
    AppHarness harness;
    harness.shownWindow();
    for (const char* name : {"scanButton", "deleteButton", "quarantineButton", "menuButton",
                             "exitButton", "updateButton"}) {
        auto* button = qobject_cast<controls::PushButton*>(harness.child(name));
        ASSERT_NE(button, nullptr) << name;
        // Copied before measuring, because the callback below blanks the caption and needs the
        // text to put it back.
        const QString caption = button->caption();
        const auto measured =
            measureBold(*button, controls::tahomaPixels(button->font().pixelSize()),
                        [&](bool shown) { button->setCaption(shown ? caption : QString()); });
        EXPECT_GE(measured.ratio(), BoldInkRatio) << name;
        // Two pixels of frame and face on every side stay clear of the letters.
        EXPECT_TRUE(button->rect().adjusted(2, 2, -2, -2).contains(measured.bold.box))
            << name << " ink at " << measured.bold.box.x() << "," << measured.bold.box.y() << " "
            << measured.bold.box.width() << "x" << measured.bold.box.height();
        // A caption wider than the button would wrap onto a second line.
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(caption), button->width() - 4)
            << name;
    }
}

TEST(AntivirusLayout, TheElapsedLabelLooksBoldAndHoldsItsLongestText) {
    AppHarness harness;
    auto& window = harness.shownWindow();
    // Set before the text is read and drawn, so that the ink is measured at the label's widest
    // content. The label is 121 by 17, so the ink may reach column 119 and row 15 but not the last
    // column or row.
    window.setCaption(view::Control::ElapsedTime, "Elapsed : 99:59:59");
    auto* label = qobject_cast<QLabel*>(harness.child("elapsedTime"));
    ASSERT_NE(label, nullptr);
    const QString text = label->text();
    const auto measured =
        measureBold(*label, controls::tahomaPixels(label->font().pixelSize()),
                    [&](bool shown) { label->setText(shown ? text : QString()); });
    EXPECT_GE(measured.ratio(), BoldInkRatio);
    // Clipped letters would reach the label's last column or row (the text starts at its top).
    EXPECT_TRUE(label->rect().adjusted(0, 0, -1, -1).contains(measured.bold.box))
        << measured.bold.box.x() << "," << measured.bold.box.y() << " " << measured.bold.box.width()
        << "x" << measured.bold.box.height() << " in " << label->width() << "x" << label->height();
}

// The green of the banner's title, and the title's antialiased edges at least two thirds green.
bool titleGreen(QRgb pixel) {
    // 170 is two thirds of 255. Navy (0, 0, 128) fails for want of green, and white fails on its
    // red and blue, so neither background nor light parts are counted.
    return qGreen(pixel) >= 170 && qRed(pixel) <= 100 && qBlue(pixel) <= 100;
}

// The box is the smallest rectangle around the counted pixels, and stays null while the count is
// 0.
struct GreenPixels {
    int count = 0;
    QRect box;
};

// The area has to lie inside the image, since each of its points is read without a check. bottom()
// and right() are the last row and column of a QRect, hence the inclusive loops: an area 610 wide
// from x 180 ends at 789.
GreenPixels titleGreenIn(const QImage& image, const QRect& area) {
    GreenPixels green;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (titleGreen(image.pixel(x, y))) {
                ++green.count;
                // Uniting a null rectangle with another gives the other, so the first green pixel
                // starts the box and later ones stretch it.
                green.box |= QRect(x, y, 1, 1);
            }
        }
    }
    return green;
}

TEST(AntivirusLayout, TheBannerTitleLooksBoldAndStaysInsideItsBox) {
    const QString title = QStringLiteral("Trelin Antivirus");
    // Given in the picture's own pixels. The regular title is drawn into this box, and the bold
    // one has to stay inside it.
    const QRect box(180, 18, 610, 64);
    const QImage banner = controls::bannerPicture().toImage();
    // Everything right of the shield, whose outline is the same green.
    const GreenPixels bold =
        titleGreenIn(banner, QRect(160, 0, banner.width() - 160, banner.height()));

    // The same title in the regular face, green on the banner's navy.
    QImage regular(banner.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, some of which could pass for green. The navy also makes
    // the letters' edges blend as they do on the banner.
    regular.fill(QColor(controls::Navy));
    QPainter painter(&regular);
    painter.setFont(controls::tahomaPixels(50));
    painter.setPen(QColor(controls::Green));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.end();
    const GreenPixels plain = titleGreenIn(regular, box);

    // Guards the division below: a regular title that drew nothing would leave no ratio to judge.
    ASSERT_GT(plain.count, 0);
    // The cast keeps the fraction; divided as integers, a ratio of 1.9 would become 1 and fail.
    EXPECT_GE(static_cast<double>(bold.count) / plain.count, BoldInkRatio)
        << bold.count << " against " << plain.count;
    // The text is left-aligned, so ink may touch the left edge, while one pixel has to stay clear
    // at the top, right and bottom: columns 180 to 788 and rows 19 to 80 are allowed.
    EXPECT_TRUE(box.adjusted(0, 1, -1, -1).contains(bold.box))
        << bold.box.x() << "," << bold.box.y() << " " << bold.box.width() << "x"
        << bold.box.height();
}

TEST(AntivirusLayout, TheMenuHoldsItsEntriesInOrder) {
    AppHarness harness;
    auto* menu = harness.window().findChild<QMenu*>(QStringLiteral("menu"));
    ASSERT_NE(menu, nullptr);
    QStringList names;
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        names << action->objectName();
        texts << action->text();
    }
    // Whole lists are compared, so a missing, extra or moved entry fails. Object names need not
    // resemble the captions: inspectFileEntry is the one that reads "Temp Database".
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("inspectFileEntry"), QStringLiteral("externalToolEntry"),
                           QStringLiteral("signatureListEntry"), QStringLiteral("aboutEntry"),
                           QStringLiteral("quarantineEntry"), QStringLiteral("historyEntry"),
                           QStringLiteral("removableDrivesEntry")}));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Temp Database"), QStringLiteral("External Tool"),
                                  QStringLiteral("View Signature"), QStringLiteral("About"),
                                  QStringLiteral("Karantina"), QStringLiteral("Riwayat"),
                                  QStringLiteral("Pindai Flashdisk")}));
}

} // namespace
} // namespace trelin::testing
