#include "AppHarness.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace trelin::testing {
namespace {

TEST(AntivirusLayout, WindowIsFramelessNavyAndSevenHundredThirtyByThreeEightyOne) {
    AppHarness harness;
    auto& window = harness.window();
    EXPECT_EQ(window.size(), QSize(730, 381));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Trelin Antivirus"));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0, 0, 128));
    EXPECT_FALSE(window.windowIcon().isNull());
}

TEST(AntivirusLayout, EveryControlSitsWhereTheLayoutPutsItInTwipsOverFifteen) {
    const struct {
        const char* name;
        QRect place;
    } controls[] = {
        {"Image1", {0, 0, 729, 107}},
        {"jumlah_file", {24, 120, 73, 17}},
        {"Label2", {112, 120, 9, 17}},
        {"lblFileDiperiksa", {128, 120, 57, 17}},
        {"status", {224, 120, 409, 17}},
        {"persen", {24, 136, 65, 17}},
        {"Label4", {112, 136, 9, 17}},
        {"lblTotalFile", {128, 136, 57, 17}},
        {"lblPercentComplete", {472, 136, 169, 17}},
        {"Virus_Ditemukan", {24, 152, 81, 17}},
        {"Label3", {112, 152, 9, 17}},
        {"lblJumlahVirus", {128, 152, 57, 17}},
        {"ProgressBar1", {192, 160, 465, 17}},
        {"ListView1", {8, 184, 609, 153}},
        {"cmdScan", {632, 184, 89, 25}},
        {"cmdHapus", {632, 216, 89, 25}},
        {"cmdKarantina", {632, 248, 89, 25}},
        {"cmdMenu", {632, 280, 89, 25}},
        {"cmdKeluar", {632, 312, 89, 25}},
        {"cmdUpdate", {632, 344, 89, 25}},
        {"Label1", {24, 356, 121, 17}},
    };
    AppHarness harness;
    for (const auto& control : controls) {
        QWidget* widget = harness.child(control.name);
        ASSERT_NE(widget, nullptr) << control.name;
        EXPECT_EQ(widget->geometry(), control.place) << control.name;
    }
}

TEST(AntivirusLayout, CaptionsToolTipsAndListHeadersAreTheProgramsOwn) {
    const struct {
        const char* name;
        const char* toolTip;
    } buttons[] = {
        {"cmdScan", "Klik disini untuk memeriksa file."},
        {"cmdHapus", "Klik disini untuk menghapus virus yang terdeteksi."},
        {"cmdKarantina", "Klik disini untuk memindahkan virus ke karantina."},
        {"cmdMenu", "Klik disini untuk menjalankan  menu tambahan."},
        {"cmdKeluar", "Klik disini untuk Keluar."},
        {"cmdUpdate", "Update Antivirus disini"},
    };
    AppHarness harness;
    for (const auto& button : buttons) {
        EXPECT_EQ(harness.child(button.name)->toolTip(), QString::fromUtf8(button.toolTip));
    }
    EXPECT_EQ(harness.labelText("persen"), QStringLiteral("Total File  "));
    EXPECT_EQ(harness.labelText("Label1"), QStringLiteral("Elapsed : 00:00:00"));
    EXPECT_EQ(harness.labelText("lblPercentComplete"), QStringLiteral("0 % Complete..."));
    EXPECT_EQ(harness.labelText("status"), QString());

    auto* list = qobject_cast<QTreeWidget*>(harness.child("ListView1"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->columnCount(), 4);
    const QStringList headers = {QStringLiteral("Nama Virus "), QStringLiteral("Lokasi :"),
                                 QStringLiteral("Ukuran (byte)"), QStringLiteral("Keterangan")};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(list->headerItem()->text(column), headers[column]);
    }
    EXPECT_EQ(list->columnWidth(1), 3700 / 15);
}

TEST(AntivirusLayout, FixedSizeLabelsHoldTheirLongestTextsWithoutClipping) {
    AppHarness harness;
    auto& window = harness.window();
    window.setCaption(view::Control::lblPercentComplete, "100 % Complete...");
    window.setCaption(view::Control::Label1, "Elapsed : 99:59:59");
    for (const char* name :
         {"jumlah_file", "persen", "Virus_Ditemukan", "lblPercentComplete", "Label1"}) {
        auto* label = qobject_cast<QLabel*>(harness.child(name));
        ASSERT_NE(label, nullptr) << name;
        // Trailing blanks may run past the box; the letters may not.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text().trimmed()), label->width())
            << name << " in " << QFontInfo(label->font()).family().toStdString();
    }
}

TEST(AntivirusLayout, LabelsAndButtonsUseTahomaWhereTheMachineHasIt) {
    if (!QFileInfo::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
        GTEST_SKIP() << "Tahoma is not installed (Debian package fonts-wine)";
    }
    AppHarness harness;
    for (const char* name : {"jumlah_file", "status", "Label1", "cmdScan"}) {
        const QFontInfo resolved(harness.child(name)->font());
        EXPECT_EQ(resolved.family(), QStringLiteral("Tahoma")) << name;
    }
    EXPECT_TRUE(QFontInfo(harness.child("Label1")->font()).bold());
    EXPECT_TRUE(QFontInfo(harness.child("cmdScan")->font()).bold());
}

TEST(AntivirusLayout, TheMenuHoldsItsFiveEntriesInOrder) {
    AppHarness harness;
    auto* menu = harness.window().findChild<QMenu*>(QStringLiteral("mnu"));
    ASSERT_NE(menu, nullptr);
    QStringList names;
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        names << action->objectName();
        texts << action->text();
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("mnuTemp"), QStringLiteral("mnuTool"),
                                  QStringLiteral("mnuViewSigna"), QStringLiteral("mnuAbout"),
                                  QStringLiteral("mnuKarantina")}));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Temp Database"), QStringLiteral("External Tool"),
                                  QStringLiteral("View Signature"), QStringLiteral("About"),
                                  QStringLiteral("Karantina")}));
}

} // namespace
} // namespace trelin::testing
