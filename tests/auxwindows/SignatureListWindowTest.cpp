// The signature list window over real database files: what it lists, how it numbers and counts,
// what it does with a database that is damaged or missing, and the main window disabled while
// it is open.

#include "auxwindows/SignatureListWindow.h"

#include "WindowTestKit.h"
#include "controls/Fonts.h"
#include "controls/PushButton.h"
#include "controls/Twips.h"
#include "platform/NativeServices.h"
#include "signatures/BuiltinTables.h"
#include "support/Ink.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace trelin::auxwindows {
namespace {

using namespace testing;

// The built-in names straight from the table's text: between the first and second colon of
// each row up to the end row.
std::vector<std::string> builtinNames() {
    // The rows are counted from 1, and the loop stops at the end row without adding it, so that
    // row must stay in the table. For a row "a:b:c" the two colons sit at 1 and 3, and substr(2,
    // 1) gives "b". If the second colon is missing, the length becomes huge and substr stops at
    // the end of the row; if both are missing, the arithmetic wraps to position 0 and the whole
    // row is taken.
    std::vector<std::string> names;
    for (int i = 1; signatures::virusSignatureAt(i) != signatures::VirusTableEndRow; ++i) {
        const std::string row(signatures::virusSignatureAt(i));
        const auto first = row.find(':');
        const auto second = row.find(':', first + 1);
        names.push_back(row.substr(first + 1, second - first - 1));
    }
    return names;
}

// The items the list should show: the database names and then the built-in ones, numbered.
QStringList numbered(std::vector<std::string> databaseNames) {
    // The parameter is a copy, so the built-in names can be appended to it without touching the
    // caller's case data.
    for (const auto& name : builtinNames()) {
        databaseNames.push_back(name);
    }
    QStringList items;
    // One counter runs through both parts, so the built-in names carry on where the database
    // stopped: after three database names the first built-in one is number 4.
    int number = 1;
    for (const auto& name : databaseNames) {
        items.push_back(QString::number(number++) + QStringLiteral(". ") +
                        QString::fromStdString(name));
    }
    return items;
}

// The text expected in the label below the list. The count covers the built-in names as well as
// the database's, and a database that did not read whole adds the note on a second line.
QString countText(qsizetype count, bool complete) {
    QString text = QStringLiteral("Jumlah Signature : ") + QString::number(count);
    return complete ? text : text + QStringLiteral("\n") + SignatureListWindow::incompleteNote();
}

// The leading :: is needed for GoogleTest's namespace, because inside trelin a plain "testing"
// finds the project's own namespace first. The fixture only builds the window; a test writes its
// database first and then opens the window through openAndList.
class SignatureListWindowTest : public ::testing::Test {
protected:
    std::string databasePath() const { return folder / "Trelin.db"; }

    // Opens the window over the database as it is now; what the list shows.
    QStringList openAndList() {
        // Opening is what fills the list, so a file written after the fixture was built still
        // counts. Calling this again on the same window returns what the new opening shows.
        openWindow(window);
        QStringList items;
        auto& list = child<QListWidget>(window, "signatureList");
        for (int row = 0; row < list.count(); ++row) {
            items.push_back(list.item(row)->text());
        }
        return items;
    }
    QString countLabel() { return child<QLabel>(window, "signatureCount").text(); }

    trelin::testing::TempDir folder;
    platform::NativeFileSystem files;
    OwnerWindow owner;
    // Declared last because its initialiser uses folder, files and owner, which must already
    // exist. It is also destroyed first, while the owner and the file system it was given are
    // still alive. The path is only named here; no file is there yet.
    SignatureListWindow window{&owner, files, signatures::DatabaseLocation::named(databasePath())};
};

// Bold has to show next to the layout's regular Tahoma: the heading and the list carry at least
// 1.2 times the ink of the same text in the regular face of their size, and stay whole.
TEST_F(SignatureListWindowTest, TheHeadingAndTheListLookBoldAndStayWhole) {
    // A whole database with two names, which makes eight rows with the six built-in ones.
    folder.write("Trelin.db", "65E3:W32.Contoh\r\n1A2B:VBS.Kedua\r\nSelesai:Selesai\r\n");
    const QStringList items = openAndList();

    auto& heading = child<QLabel>(window, "title");
    const QString title = heading.text();
    // The callback blanks the heading or puts its text back on request. The comparison font is the
    // regular Tahoma at the heading's own pixel size, so weight is what differs between the two,
    // not size.
    const auto headingInk = trelin::testing::measureBold(
        heading, controls::tahomaPixels(heading.font().pixelSize()),
        [&](bool shown) { heading.setText(shown ? title : QString()); });
    EXPECT_GE(headingInk.ratio(), 1.2);
    // Clipped letters would reach the label's last column or row (the text starts at its top).
    EXPECT_TRUE(heading.rect().adjusted(0, 0, -1, -1).contains(headingInk.bold.box))
        << headingInk.bold.box.x() << "," << headingInk.bold.box.y() << " "
        << headingInk.bold.box.width() << "x" << headingInk.bold.box.height() << " in "
        << heading.width() << "x" << heading.height();

    // Every row fits the list's height, so each font draws all of them.
    auto& list = child<QListWidget>(window, "signatureList");
    // The same measurement for the list. Rows are emptied and refilled in place, not removed, so
    // the row count and positions stay as they were. The text comes from items, read before any
    // row was blanked.
    const auto listInk = trelin::testing::measureBold(
        list, controls::tahomaPixels(list.font().pixelSize()), [&](bool shown) {
            for (int row = 0; row < list.count(); ++row) {
                list.item(row)->setText(shown ? items[row] : QString());
            }
        });
    EXPECT_GE(listInk.ratio(), 1.2);
    // The ink is compared with the viewport and not the whole list widget, since the rows are
    // drawn inside its frame. Leaving out the last column and row makes letters that run to the
    // edge count as clipped.
    EXPECT_TRUE(list.viewport()->geometry().adjusted(0, 0, -1, -1).contains(listInk.bold.box));
}

// The names the list ends with, read here from the table's text, are those the string detector
// reports, in the table's order.
TEST_F(SignatureListWindowTest, TheBuiltInNamesTheListEndsWithAreThoseTheDetectorReports) {
    // builtinNames cuts the names out of the raw rows itself, while this side takes them from
    // virusSignatures. Agreement between the two is what lets the other tests use builtinNames as
    // their expectation.
    std::vector<std::string> reported;
    for (const auto& row : signatures::virusSignatures()) {
        reported.emplace_back(row.name);
    }
    // Without this check two empty lists would compare equal and the test would pass with nothing
    // read.
    EXPECT_FALSE(reported.empty());
    EXPECT_EQ(builtinNames(), reported);
}

// A database that reads whole: listedNames holds what should be shown from the file, in file order
// and without the built-in names, which numbered adds.
struct DatabaseCase {
    const char* name;
    const char* content;
    std::vector<std::string> listedNames;
};

// GoogleTest finds this overload through the type's namespace and uses it to describe the
// parameter; otherwise a failure would show the struct's raw bytes.
void PrintTo(const DatabaseCase& c, std::ostream* out) {
    *out << c.name;
}

class SignatureListWindowDatabaseTest : public SignatureListWindowTest,
                                        public ::testing::WithParamInterface<DatabaseCase> {};

TEST_P(SignatureListWindowDatabaseTest, ListsTheDatabaseNamesInFileOrderThenTheBuiltInOnes) {
    const auto& param = GetParam();
    folder.write("Trelin.db", param.content);

    // The count is taken from the expected list, not from the window, so a label that merely
    // agrees with a wrong list still fails. ThreeEntries gives 3 + 6 = 9.
    const QStringList expected = numbered(param.listedNames);
    EXPECT_EQ(openAndList(), expected);
    EXPECT_EQ(countLabel(), countText(expected.size(), true));
}

// Each case contains an end line, so none carries the incomplete note. A comma outside quotes
// starts a new unit: "1A2B:w32.A,varian" gives "w32.A" and then "varian", which has no colon and
// is listed whole. Only the first colon separates, so "w32.A:varian" stays one name. A unit named
// Selesai stops the reading whatever stands before its colon, which is why "Tiga" never shows. The
// case names become part of the test names and must be unique, with letters, digits or underscores
// only.
INSTANTIATE_TEST_SUITE_P(
    Databases, SignatureListWindowDatabaseTest,
    ::testing::Values(
        DatabaseCase{"OnlyTheEndLine", "Selesai:Selesai\r\n", {}},
        DatabaseCase{"ThreeEntries",
                     "65E3:W32.Contoh\r\n1A2B:VBS.Kedua\r\nFFFF0001:Trojan.Ketiga\r\n"
                     "Selesai:Selesai\r\n",
                     {"W32.Contoh", "VBS.Kedua", "Trojan.Ketiga"}},
        DatabaseCase{
            "NameWithAFurtherColon", "1A2B:w32.A:varian\r\nSelesai:Selesai\r\n", {"w32.A:varian"}},
        DatabaseCase{"UnitWithoutColonIsListedWhole",
                     "65E3:W32.Contoh\r\nTanpaTitikDua\r\nSelesai:Selesai\r\n",
                     {"W32.Contoh", "TanpaTitikDua"}},
        DatabaseCase{"CommaSplitsALineIntoTwoUnits",
                     "1A2B:w32.A,varian\r\nSelesai:Selesai\r\n",
                     {"w32.A", "varian"}},
        DatabaseCase{"QuotedUnitLosesItsQuotes",
                     "\"1A2B:w32.Kutip,Koma\"\r\nSelesai:Selesai\r\n",
                     {"w32.Kutip,Koma"}},
        DatabaseCase{"NameSelesaiEndsTheDatabasePart",
                     "AAAA:Satu\r\nBBBB:Selesai\r\nCCCC:Tiga\r\nSelesai:Selesai\r\n",
                     {"Satu"}},
        DatabaseCase{"LinesAfterTheEndLineAreNotListed",
                     "AAAA:Satu\r\nSelesai:Selesai\r\nBBBB:Sesudah\r\n",
                     {"Satu"}},
        DatabaseCase{"LoneLineFeedsAndBlankLines",
                     "AAAA:Satu\n\n\nBBBB:Dua\r\n\r\nSelesai:Selesai\n",
                     {"Satu", "Dua"}},
        DatabaseCase{"EndLineWithoutLineBreak", "AAAA:Satu\r\nSelesai:Selesai", {"Satu"}}),
    [](const auto& named) { return std::string(named.param.name); });

// 2500 entries lie well past the two thousand in the test's name, so a list cut off there would
// fail in both its rows and its count.
TEST_F(SignatureListWindowTest, HasNoLimitOfTwoThousandEntries) {
    std::string content;
    std::vector<std::string> names;
    for (int i = 1; i <= 2500; ++i) {
        names.push_back("W32.Nomor" + std::to_string(i));
        // The running number serves as the part before the colon, so no two lines are alike: the
        // first is "1:W32.Nomor1".
        content += std::to_string(i) + ":" + names.back() + "\r\n";
    }
    folder.write("Trelin.db", content + "Selesai:Selesai\r\n");

    const QStringList items = openAndList();
    EXPECT_EQ(items, numbered(names));
    // Written out instead of built with countText, which pins the label's wording and the sum:
    // 2500 from the file and 6 built in.
    EXPECT_EQ(countLabel(), QStringLiteral("Jumlah Signature : 2506"));
}

// A database that is missing or lacks its end line. listedNames holds the names that could still
// be read before the text ran out.
struct DamagedCase {
    const char* name;
    // The database's content; nothing: no file at all.
    std::optional<const char*> content;
    std::vector<std::string> listedNames;
};

void PrintTo(const DamagedCase& c, std::ostream* out) {
    *out << c.name;
}

class SignatureListWindowDamagedTest : public SignatureListWindowTest,
                                       public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(SignatureListWindowDamagedTest, StillListsTheBuiltInNamesNumberedOnAndSaysSo) {
    const auto& param = GetParam();
    // This asks whether there is content at all, not whether it is empty: the "Empty" case writes
    // a file of no bytes, and only "Missing" leaves the folder without one.
    if (param.content) {
        folder.write("Trelin.db", *param.content);
    }

    const QStringList expected = numbered(param.listedNames);
    EXPECT_EQ(openAndList(), expected);
    // The count still covers all the rows shown, the names read from the damaged file included;
    // only the note tells it from a whole database.
    EXPECT_EQ(countLabel(), countText(expected.size(), false));
    // The note needs a second line; the label grows to show it.
    auto& label = child<QLabel>(window, "signatureCount");
    EXPECT_GE(label.height(), 2 * label.fontMetrics().lineSpacing());
    EXPECT_LE(label.geometry().bottom(), window.height());
}

// The end line is matched by case, so "selesai:selesai" is an ordinary entry listed as number 2,
// the first built-in name becomes number 3 and the count is 8, with the note because no end line
// followed.
INSTANTIATE_TEST_SUITE_P(
    Databases, SignatureListWindowDamagedTest,
    ::testing::Values(
        DamagedCase{"Missing", std::nullopt, {}}, DamagedCase{"Empty", "", {}},
        DamagedCase{"EndsWithoutTheEndLine", "AAAA:Satu\r\nBBBB:Dua\r\n", {"Satu", "Dua"}},
        DamagedCase{"EndLineInLowerCase", "AAAA:Satu\r\nselesai:selesai\r\n", {"Satu", "selesai"}}),
    [](const auto& named) { return std::string(named.param.name); });

// A folder under the database's name exists but cannot be read as a file. The window treats it
// like a missing one: the six built-in names and the note.
TEST_F(SignatureListWindowTest, ADatabaseThatIsNotAFileIsUnreadable) {
    folder.makeFolder("Trelin.db");

    EXPECT_EQ(openAndList(), numbered({}));
    EXPECT_EQ(countLabel(), countText(6, false));
}

// The same window object is opened twice with the file changed in between. The second list must
// replace the first, not grow from it: 2 + 6 = 8 rows, with "Satu" gone.
TEST_F(SignatureListWindowTest, EveryOpeningReadsTheDatabaseAgain) {
    folder.write("Trelin.db", "AAAA:Satu\r\nSelesai:Selesai\r\n");
    EXPECT_EQ(openAndList(), numbered({"Satu"}));
    window.close();

    folder.write("Trelin.db", "BBBB:Dua\r\nCCCC:Tiga\r\nSelesai:Selesai\r\n");
    EXPECT_EQ(openAndList(), numbered({"Dua", "Tiga"}));
    EXPECT_EQ(countLabel(), countText(8, true));
}

// The first opening finds no file, which makes the label grow for the note. The second must undo
// that growth as well as drop the text, so the label's geometry is compared with its one-line
// place in the layout.
TEST_F(SignatureListWindowTest, TheCountIsOneLineAgainOnceTheDatabaseReadsWhole) {
    EXPECT_EQ(openAndList(), numbered({}));
    EXPECT_EQ(countLabel(), countText(6, false));
    window.close();

    folder.write("Trelin.db", "Selesai:Selesai\r\n");
    openAndList();
    EXPECT_EQ(countLabel(), countText(6, true));
    EXPECT_EQ(child<QLabel>(window, "signatureCount").geometry(),
              controls::twipsRect(240, 3000, 1935, 255));
}

// When the user's signature folder holds a database, a line below the count says which database
// is in use and its version; without one the window has no such line and keeps its size.
TEST(SignatureListWindowDatabaseInUse, SaysWhichDatabaseTheChoiceTookAndItsVersion) {
    struct Case {
        const char* label;
        std::optional<std::string> user; // the user's database; nothing: no user's folder
        bool userInUse;
        std::uint64_t version;
    };
    // The program's database is version 2026121901 in all cases, so the user's wins with ...02 and
    // loses with ...00. The damaged one has the highest version but no end line, and is passed
    // over all the same. The version 0 of the first case is never compared, since that case ends
    // before the line is looked at.
    const Case cases[] = {
        {"no user's folder", std::nullopt, false, 0},
        {"the user's is newer", "Versi:2026121902\r\nAAAA:Baru\r\nSelesai:Selesai\r\n", true,
         2026121902},
        {"the user's is older", "Versi:2026121900\r\nAAAA:Lama\r\nSelesai:Selesai\r\n", false,
         2026121901},
        {"the user's is damaged", "Versi:2099010101\r\nAAAA:Rusak\r\n", false, 2026121901},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        trelin::testing::TempDir dir;
        dir.write("program/Trelin.db", "Versi:2026121901\r\nAAAA:Bawaan\r\nSelesai:Selesai\r\n");
        if (c.user) {
            dir.write("data/trelin/Trelin.db", *c.user);
        }
        platform::NativeFileSystem files;
        OwnerWindow owner;
        SignatureListWindow window{
            &owner, files,
            signatures::DatabaseLocation::chosen(files, {dir / "program"}, dir / "data/trelin")};
        openWindow(window);

        const auto items = [&] {
            QStringList shown;
            auto& list = child<QListWidget>(window, "signatureList");
            for (int row = 0; row < list.count(); ++row) {
                shown.push_back(list.item(row)->text());
            }
            return shown;
        }();
        ASSERT_FALSE(items.isEmpty());
        // userInUse is tested first, so the user's text is looked into only in a case that has
        // one.
        EXPECT_EQ(items.front(), c.userInUse && c.user->find("Baru") != std::string::npos
                                     ? QStringLiteral("1. Baru")
                                     : QStringLiteral("1. Bawaan"));
        // Looked up with findChild because the line may rightly be absent, which gives null here;
        // child returns a reference and cannot express that.
        auto* line = window.findChild<QLabel*>(QStringLiteral("databaseInUse"));
        if (!c.user) {
            EXPECT_EQ(line, nullptr);
            EXPECT_EQ(window.size(), QSize(283, 237));
            continue;
        }
        ASSERT_NE(line, nullptr);
        const QString path = QString::fromStdString(c.userInUse ? dir / "data/trelin/Trelin.db"
                                                                : dir / "program/Trelin.db");
        // The tooltip must hold the complete line with the full path. The visible text is checked
        // only for its beginning, its version at the end and its fit within the label, so a long
        // path may be shortened in the middle.
        EXPECT_EQ(line->toolTip(), SignatureListWindow::databaseLine(path, c.version));
        EXPECT_TRUE(line->text().endsWith(QStringLiteral(", versi ") + QString::number(c.version)))
            << line->text().toStdString();
        EXPECT_TRUE(line->text().startsWith(QStringLiteral("Database: ")))
            << line->text().toStdString();
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
        EXPECT_LE(line->geometry().bottom(), window.height());
        EXPECT_GT(line->geometry().top(),
                  child<QLabel>(window, "signatureCount").geometry().bottom());
    }
}

// Runs the same check for each way of closing, since the main window must come back whichever one
// the user takes.
class SignatureListWindowOwnerTest : public SignatureListWindowTest,
                                     public ::testing::WithParamInterface<CloseWay> {};

TEST_P(SignatureListWindowOwnerTest, DisablesTheMainWindowWhileOpenAndEnablesItHoweverClosed) {
    folder.write("Trelin.db", "Selesai:Selesai\r\n");
    // The second round shows that closing leaves things ready for another opening: the main window
    // is disabled again and released again.
    for (int opening = 1; opening <= 2; ++opening) {
        openAndList();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(owner.isEnabled()) << "opening " << opening;

        closeBy(window, GetParam(), "closeButton");
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(owner.isEnabled()) << "opening " << opening;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SignatureListWindowOwnerTest,
                         ::testing::Values(CloseWay::Button, CloseWay::CloseBox),
                         [](const auto& named) {
                             return named.param == CloseWay::Button ? "Tutup" : "CloseBox";
                         });

TEST_F(SignatureListWindowTest, LooksAsLaidOut) {
    folder.write("Trelin.db", "Selesai:Selesai\r\n");
    openAndList();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Virus Signature"));
    EXPECT_EQ(window.size(), QSize(283, 237));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0, 0, 128));
    // Places are left, top, width and height in twips, 15 to a pixel, whereas the window's size
    // above is in pixels: the list's 3735 by 2205 twips are 249 by 147 pixels.
    expectPlaces(window, {{"title", {1080, 240, 2175, 255}},
                          {"signatureList", {240, 600, 3735, 2205}},
                          {"signatureCount", {240, 3000, 1935, 255}},
                          {"closeButton", {2520, 3000, 1455, 375}}});

    auto& title = child<QLabel>(window, "title");
    EXPECT_EQ(title.text(), QStringLiteral("Daftar Signature Virus :"));
    EXPECT_EQ(title.palette().color(QPalette::WindowText), QColor(0, 192, 0));
    EXPECT_TRUE(title.font().bold());
    auto& list = child<QListWidget>(window, "signatureList");
    EXPECT_EQ(list.palette().color(QPalette::Text), QColor(64, 0, 0));
    EXPECT_TRUE(list.font().bold());
    EXPECT_EQ(child<QLabel>(window, "signatureCount").palette().color(QPalette::WindowText),
              QColor(0, 255, 0));
    EXPECT_EQ(child<controls::PushButton>(window, "closeButton").caption(),
              QStringLiteral("Tutup"));
    // The list comes first in the tab order and holds the focus when the window opens.
    EXPECT_TRUE(list.hasFocus());
    // The key goes to the list, and the close button must be the next stop.
    QTest::keyClick(&list, Qt::Key_Tab);
    EXPECT_TRUE(child<QWidget>(window, "closeButton").hasFocus());
}

} // namespace
} // namespace trelin::auxwindows
