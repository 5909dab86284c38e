// The temporary database window driven as the user drives it: the open-file dialog answered by
// the test, buttons and the check box clicked, the window closed every way it can be.

#include "auxwindows/InspectFileWindow.h"

#include "controls/Artwork.h"
#include "controls/PushButton.h"
#include "controls/Twips.h"
#include "engine/ScanEngine.h"
#include "platform/NativeServices.h"
#include "session/ScanPresenter.h"
#include "signatures/ChecksumText.h"
#include "signatures/Crc32.h"
#include "support/RecordingView.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace trelin::auxwindows {
namespace {

using controls::PushButton;
using trelin::testing::ScriptedDialogs;

// An open file that notes the largest piece any read asks it for.
class MeasuredInput final : public platform::InputFile {
public:
    // Takes over the opened file, but only refers to the counter, which belongs to the file system
    // that made this object and has to outlive it.
    MeasuredInput(std::unique_ptr<platform::InputFile> inner, std::size_t& largestRead)
        : m_inner(std::move(inner)), m_largestRead(largestRead) {}
    std::uint64_t length() const override { return m_inner->length(); }
    // The size asked for is noted before reading, so a short or failed read counts with what it
    // wanted and not with what it got.
    std::optional<std::size_t> read(std::span<std::byte> into) override {
        m_largestRead = std::max(m_largestRead, into.size());
        return m_inner->read(into);
    }

private:
    std::unique_ptr<platform::InputFile> m_inner;
    std::size_t& m_largestRead;
};

// The step of an inspection at which FailingFileSystem fails.
enum class FailingStep { None, Open, Length };

// The real file system, except that a named path fails at one step of an inspection: its
// opening for the read of its content, or its length. Reads of every file are measured.
class FailingFileSystem final : public platform::NativeFileSystem {
public:
    // Only ever grows, across all files opened; a test that measures sets it back to 0 first.
    std::size_t largestRead = 0;

    // One path and one step are held at a time, and a new call replaces both. With the step None
    // nothing fails, since the overrides ask only about Open and Length.
    void failAt(std::string path, FailingStep step) {
        m_failingPath = std::move(path);
        m_step = step;
    }

    std::unique_ptr<platform::InputFile> openRegularFile(const std::string& path,
                                                         platform::LinkPolicy links) override {
        // The failure is given as a null file before the real one is opened, the same result as
        // when the real opening fails.
        if (fails(path, FailingStep::Open)) {
            return nullptr;
        }
        auto file = platform::NativeFileSystem::openRegularFile(path, links);
        if (!file) {
            return nullptr;
        }
        return std::make_unique<MeasuredInput>(std::move(file), largestRead);
    }
    // Lets the length fail while the opening still works, so the two failures can be tested apart.
    std::optional<platform::FileStamp> stampFollowingLinks(const std::string& path) override {
        if (fails(path, FailingStep::Length)) {
            return std::nullopt;
        }
        return platform::NativeFileSystem::stampFollowingLinks(path);
    }

private:
    // The path is compared as text, so it has to be spelled just as the window passes it on.
    bool fails(const std::string& path, FailingStep step) const {
        return m_step == step && path == m_failingPath;
    }

    std::string m_failingPath;
    FailingStep m_step = FailingStep::None;
};

// Carries the program's icon so that a test can compare it with the icon of the window it owns.
class OwnerWindow : public QWidget {
public:
    OwnerWindow() { setWindowIcon(controls::programIcon()); }
};

std::uint32_t checksumOf(std::string_view content) {
    return signatures::crc32(std::as_bytes(std::span<const char>(content.data(), content.size())));
}

// The checksum in the text form a database line starts with, made by way of the signed value that
// checksumText takes.
std::string keyOf(std::string_view content) {
    return signatures::checksumText(signatures::asSigned(checksumOf(content)));
}

// Uses the system's decimal separator, as the window is expected to, so the tests hold under any
// locale: sizeText("0", "01") is "0.01 Kb." or "0,01 Kb.".
QString sizeText(const char* whole, const char* fraction = nullptr) {
    QString text = QString::fromLatin1(whole);
    if (fraction != nullptr) {
        text += QLocale::system().decimalPoint() + QString::fromLatin1(fraction);
    }
    return text + QStringLiteral(" Kb.");
}

// The ways a user or the program can make the window go away; closeBy carries each out and the
// tests expect the same effect from all.
enum class CloseWay { CloseCall, HideCall, TutupButton, CloseBox };

// Drives one window through its widgets, which are found by object name. A test queues the
// dialog's answer, clicks, reads the labels, and closes the window, at which point the database
// takes the mark. The same window can be shown again within a test and then starts empty.
class InspectFileWindowTest : public ::testing::Test {
protected:
    // Both windows are really shown, since activation, focus and the close box need windows that
    // exist on the screen.
    void SetUp() override {
        owner.show();
        window.showAndRaise();
    }

    // A wrong name or a wrong widget type is reported with the name, as findChild gives null for
    // either.
    template <typename Widget> Widget* find(const char* name) {
        auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString text(const char* label) { return find<QLabel>(label)->text(); }
    QCheckBox* check() { return find<QCheckBox>("markAsVirus"); }

    // A real mouse event in the middle of the widget, so a disabled button or box does not react,
    // just as for the user.
    void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }
    // The answer is queued before the click, because the dialog takes it while the click is being
    // handled; with the queue empty it counts as cancelled.
    void browse(const std::string& path) {
        dialogs.openFiles.push_back(QString::fromStdString(path));
        click(find<PushButton>("browseButton"));
    }
    void tick() {
        ASSERT_TRUE(check()->isEnabled());
        // A click toggles the box, so one that is already ticked is left alone.
        if (!check()->isChecked()) {
            click(check());
        }
        ASSERT_TRUE(check()->isChecked());
    }
    void browseAndTick(const std::string& path) {
        browse(path);
        tick();
    }
    void closeBy(CloseWay way) {
        switch (way) {
        case CloseWay::CloseCall:
            window.close();
            break;
        case CloseWay::HideCall:
            window.hide();
            break;
        case CloseWay::TutupButton:
            click(find<PushButton>("closeButton"));
            break;
        case CloseWay::CloseBox:
            // What the window manager's close box sends.
            ASSERT_NE(window.windowHandle(), nullptr);
            // Closes the native window underneath, so the request arrives by another route than a
            // call of the widget's own close().
            window.windowHandle()->close();
            break;
        }
        // Lets events still waiting in the queue be handled before the caller looks at the
        // outcome.
        QCoreApplication::processEvents();
    }
    // The state of a newly opened window: no file name, every fact empty, and the box both
    // disabled and unticked.
    void expectDesignValues() {
        EXPECT_EQ(find<QLineEdit>("fileName")->text(), QString());
        for (const char* field :
             {"size", "checksum", "type", "compiler", "packer", "md5", "sha256", "sha256Rest"}) {
            EXPECT_EQ(text(field), QString()) << field;
        }
        EXPECT_FALSE(check()->isEnabled());
        EXPECT_FALSE(check()->isChecked());
    }

    // The order of the members matters from here on: the database needs the file system and the
    // path, the path needs the folder, and the window takes nearly all of them.
    testing::TempDir tmp;
    FailingFileSystem files;
    // No checksum is listed in this file, so a mark seen in the tests was put there by the window
    // or by the test itself.
    std::string databasePath = tmp.write("program/Trelin.db", "Selesai:Selesai\r\n");
    signatures::SignatureDatabase database{files, databasePath};
    // The open-file dialog answered from its queue (empty: cancelled); this window shows no
    // other dialog.
    ScriptedDialogs dialogs{ScriptedDialogs::Kind::OpenFile};
    OwnerWindow owner;
    InspectFileWindow window{&owner, files, database, dialogs};

    // These nine digits are the usual check input for CRC-32, whose result is CBF43926; the tests
    // below use that number.
    const std::string fileA = tmp.write("files/check.exe", "123456789");
    const std::string fileB = tmp.write("files/other.scr", "another suspicious program");
    const std::string empty = tmp.write("files/empty.exe", "");
    // One byte above the limit of 768000, so it is the smallest file that cannot be marked for its
    // size.
    const std::string large = tmp.writeSparse("files/large.exe", 768001, "MZ");
};

TEST_F(InspectFileWindowTest, WindowIsTheDarkBlueToolWindowOfTheLayout) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Trelin Temporary Database"));
    // The layout's 3630 twips and the digests' frame below them.
    EXPECT_EQ(window.size(), QSize(controls::pixels(4905), controls::pixels(4710)));
    // With the smallest and largest size equal, the user cannot resize the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    // The window type shares its bits with other flags, so it is masked out before comparing;
    // testing for Qt::Tool with a plain "and" would also match other types.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0, 0, 128));
    // Icons cannot be compared directly; equal cache keys mean both windows share the same icon.
    EXPECT_EQ(window.windowIcon().cacheKey(), owner.windowIcon().cacheKey());
}

TEST_F(InspectFileWindowTest, ButtonsTakeTheDesktopsButtonTextColourUnderThePointerToo) {
    const QPalette before = QApplication::palette();
    QPalette desktop = before;
    desktop.setColor(QPalette::ButtonText, QColor(10, 20, 30));
    // The palette belongs to the whole application, so it is changed only while the second window
    // is built and put back before any check can end the test early. The buttons must have kept
    // the colour from then.
    QApplication::setPalette(desktop);
    InspectFileWindow another(&owner, files, database, dialogs);
    QApplication::setPalette(before);
    for (const char* name : {"browseButton", "closeButton"}) {
        SCOPED_TRACE(name);
        const auto* button = another.findChild<PushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->textColor(), QColor(10, 20, 30));
        EXPECT_EQ(button->hoverTextColor(), QColor(10, 20, 30));
    }
}

TEST_F(InspectFileWindowTest, ControlsSitWhereTheLayoutPutsThemWithTheirTexts) {
    struct Row {
        const char* name;
        QRect twips; // inside Frame1 for the labels of the frame
        const char* text;
        const char* toolTip;
        const char* frame = nullptr; // the frame it sits in; nothing: the window
    };
    // The columns of a frame follow from the numbers: a caption starts at 120 and is 975 wide, so
    // its colon starts at 1095; that is 105 wide, so the value starts at 1200.
    const Row rows[] = {
        {"hint",
         {240, 360, 4455, 255},
         "Browse aplikasi yang anda curigai, Jangan buat kesalahan !",
         ""},
        {"fileName", {240, 720, 3855, 375}, "", ""},
        {"browseButton", {4080, 720, 735, 375}, "Browse", "Klik disini untuk Browsing file."},
        {"factsFrame", {240, 1200, 4455, 1695}, "Informasi File", ""},
        {"sizeLabel", {120, 240, 975, 255}, "Ukuran", "", "factsFrame"},
        {"sizeLabelColon", {1095, 240, 105, 255}, ":", "", "factsFrame"},
        {"size", {1200, 240, 3015, 255}, "", "", "factsFrame"},
        {"checksumLabel", {120, 480, 975, 255}, "Checksum", "", "factsFrame"},
        {"checksumLabelColon", {1095, 480, 105, 255}, ":", "", "factsFrame"},
        {"checksum", {1200, 480, 975, 255}, "", "", "factsFrame"},
        {"typeLabel", {120, 720, 975, 255}, "Type", "", "factsFrame"},
        {"typeLabelColon", {1095, 720, 105, 255}, ":", "", "factsFrame"},
        {"type", {1200, 720, 1815, 255}, "", "", "factsFrame"},
        {"compilerLabel", {120, 960, 975, 255}, "Compiler", "", "factsFrame"},
        {"compilerLabelColon", {1095, 960, 105, 255}, ":", "", "factsFrame"},
        {"compiler", {1200, 960, 2415, 255}, "", "", "factsFrame"},
        {"packerLabel", {120, 1200, 975, 255}, "Packer", "", "factsFrame"},
        {"packerLabelColon", {1095, 1200, 105, 255}, ":", "", "factsFrame"},
        {"packer", {1200, 1200, 2535, 255}, "", "", "factsFrame"},
        {"markAsVirus",
         {240, 3000, 1935, 255},
         "Tandai Sebagai Virus",
         "Klik checkbox ini untuk menandai virus."},
        {"closeButton", {3240, 3000, 1455, 375}, "Tutup", "Jika sudah selesai klik tutup."},
        {"hashFrame", {240, 3480, 4455, 1095}, "Hash File", ""},
        {"md5Label", {120, 240, 975, 255}, "MD5", "", "hashFrame"},
        {"md5LabelColon", {1095, 240, 105, 255}, ":", "", "hashFrame"},
        {"md5", {1200, 240, 3135, 255}, "", "", "hashFrame"},
        {"sha256Label", {120, 480, 975, 255}, "SHA-256", "", "hashFrame"},
        {"sha256LabelColon", {1095, 480, 105, 255}, ":", "", "hashFrame"},
        {"sha256", {1200, 480, 3135, 255}, "", "", "hashFrame"},
        {"sha256Rest", {1200, 720, 3135, 255}, "", "", "hashFrame"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QWidget* widget = find<QWidget>(row.name);
        ASSERT_NE(widget, nullptr);
        const QRect& t = row.twips;
        // A widget's geometry is relative to its parent, so labels are checked within their frame
        // and everything else within the window.
        EXPECT_EQ(widget->geometry(), controls::twipsRect(t.x(), t.y(), t.width(), t.height()));
        EXPECT_EQ(widget->parentWidget(), row.frame != nullptr ? find<QGroupBox>(row.frame)
                                                               : static_cast<QWidget*>(&window));
        QString shown;
        // Each kind of widget keeps its text under a different accessor. A cast to the wrong kind
        // gives null and falls through to the next branch.
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            shown = label->text();
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 255, 0));
            EXPECT_EQ(label->font().family(), QStringLiteral("Tahoma"));
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            shown = edit->text();
            EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(192, 192, 192));
        } else if (const auto* button = qobject_cast<const PushButton*>(widget)) {
            shown = button->caption();
            EXPECT_EQ(button->font().family(), QStringLiteral("MS Sans Serif"));
        } else if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
            shown = box->title();
        } else if (const auto* tick = qobject_cast<const QCheckBox*>(widget)) {
            shown = tick->text();
            // The box is disabled at this point, so the colour is asked for the active state by
            // name; the current one would be that of a disabled box.
            EXPECT_EQ(tick->palette().color(QPalette::Active, QPalette::WindowText),
                      QColor(0, 255, 0));
        }
        // For the value labels the expected text is empty, so this also shows that nothing is
        // filled in before a file is chosen.
        EXPECT_EQ(shown, QString::fromUtf8(row.text));
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(row.toolTip));
    }
}

// Drawn as the window shows it: the frame's top line runs through the middle of its caption and
// above every label of the frame, and the captions' colons end at one column.
TEST_F(InspectFileWindowTest, TheFrameLineClearsItsLabelsAndTheCaptionsColonsAlign) {
    auto* frame = find<QGroupBox>("factsFrame");
    ASSERT_NE(frame, nullptr);
    // The picture includes the frame's child labels and starts at the frame's corner, so their
    // geometry can be used to find them in it.
    const QImage image = frame->grab().toImage();
    const QColor background(0, 0, 128);
    // The green of the texts, blended into the blue at the letters' edges; the frame's lines are
    // grey or white.
    const auto ink = [&](int x, int y) {
        const QColor pixel = image.pixelColor(x, y);
        return pixel.green() > 90 && pixel.red() < 90;
    };
    // The line is the first row from the top in which more than half of the pixels are neither
    // background nor text. The caption interrupts the line, so a full row cannot be asked for: at
    // a width of 300, 151 such pixels are enough.
    int line = -1;
    for (int y = 0; y < image.height() && line < 0; ++y) {
        int marked = 0;
        for (int x = 0; x < image.width(); ++x) {
            marked += image.pixelColor(x, y) != background && !ink(x, y) ? 1 : 0;
        }
        line = marked * 2 > image.width() ? y : -1;
    }
    ASSERT_GE(line, 0) << "no top line drawn";

    const char* captions[] = {"sizeLabel", "checksumLabel", "typeLabel", "compilerLabel",
                              "packerLabel"};
    // Above the first label the frame's own caption is the only text, so the ink found there gives
    // the caption's top and bottom rows.
    const int firstRow = find<QLabel>(captions[0])->geometry().top();
    int captionTop = image.height();
    int captionBottom = -1;
    for (int y = 0; y < firstRow; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (ink(x, y)) {
                captionTop = std::min(captionTop, y);
                captionBottom = std::max(captionBottom, y);
            }
        }
    }
    // Both comparisons are strict: some ink must lie above the line and some below it, which
    // places the line within the height of the letters.
    EXPECT_LT(captionTop, line) << "the caption sits below the line";
    EXPECT_GT(captionBottom, line) << "the caption sits above the line";

    std::set<int> colonEnds;
    // The search for a colon stops where the values begin, so the rightmost ink in a label's rows
    // is the colon's own edge.
    const int valuesLeft = find<QLabel>("size")->geometry().left();
    for (const char* name : captions) {
        SCOPED_TRACE(name);
        const QRect place = find<QLabel>(name)->geometry();
        // At least one free row has to lie between the two: with the line at row 10 a label may
        // start at row 12, not at 11.
        EXPECT_GT(place.top(), line + 1) << "the line runs through the label";
        int end = -1;
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = 0; x < valuesLeft; ++x) {
                end = ink(x, y) ? std::max(end, x) : end;
            }
        }
        EXPECT_GE(end, 0) << "no caption drawn";
        // Equal columns fall together in the set, so five aligned colons leave a single entry.
        colonEnds.insert(end);
    }
    EXPECT_EQ(colonEnds.size(), 1u) << "the colons end at " << colonEnds.size() << " columns";
}

TEST_F(InspectFileWindowTest, EveryWayOfClosingEnablesTheOwnerAndMarksTheTickedFile) {
    const std::pair<CloseWay, const char*> ways[] = {{CloseWay::CloseCall, "close()"},
                                                     {CloseWay::HideCall, "hide()"},
                                                     {CloseWay::TutupButton, "closeButton"},
                                                     {CloseWay::CloseBox, "close box"}};
    // The same window is used for all the ways, so each pass also checks that nothing of the pass
    // before is left in it.
    for (const auto& [way, name] : ways) {
        SCOPED_TRACE(name);
        window.showAndRaise();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(owner.isEnabled());
        expectDesignValues();
        // The mark is taken away first, so that each way of closing has to set it again by itself.
        database.setMarkedChecksum(std::nullopt);

        browse(fileA);
        tick();
        closeBy(way);

        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(owner.isEnabled());
        EXPECT_EQ(database.markedChecksum(), 0xCBF43926u);
    }
    // Reopened, it starts from the design values and leaves the mark alone.
    window.showAndRaise();
    EXPECT_FALSE(owner.isEnabled());
    expectDesignValues();
    // Closed with no file chosen, the window must not replace or remove the mark set in the last
    // pass.
    closeBy(CloseWay::CloseCall);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(database.markedChecksum(), 0xCBF43926u);
}

TEST_F(InspectFileWindowTest, BrowseShowsTheChosenFile) {
    browse(fileA);

    // The dialog must have been asked for once, with the inspection window and not its owner as
    // parent. The empty title and folder leave both to the dialog.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].owner, &window);
    EXPECT_EQ(dialogs.asked[0].title, QString());
    EXPECT_EQ(dialogs.asked[0].filter, QStringLiteral("All (*)"));
    EXPECT_EQ(dialogs.asked[0].folder, QString());
    EXPECT_EQ(find<QLineEdit>("fileName")->text(), QString::fromStdString(fileA));
    EXPECT_EQ(text("checksum"), QStringLiteral("CBF43926"));
    // "123456789" under the common digest tools.
    EXPECT_EQ(text("md5"), QStringLiteral("25f9e794323b453885f5181f1b624d0b"));
    // The 64 digits of a SHA-256 are too long for one line of the frame, so they are split in half
    // over two labels of 32 digits each.
    EXPECT_EQ(text("sha256"), QStringLiteral("15e2b0d3c33891ebb0f1ef609ec41942"));
    EXPECT_EQ(text("sha256Rest"), QStringLiteral("0c20e320ce94c65fbc8c3312448eb225"));
    // 9 / 1024 is 0.0088, which rounds to 0.01.
    EXPECT_EQ(text("size"), sizeText("0", "01")); // 9 bytes
    EXPECT_EQ(text("type"), QStringLiteral("Application"));
    EXPECT_EQ(text("packer"), QStringLiteral("Tiada"));
    EXPECT_EQ(text("compiler"), QStringLiteral("Tak Diketahui"));
    EXPECT_TRUE(check()->isEnabled());
    EXPECT_FALSE(check()->isChecked());
}

TEST_F(InspectFileWindowTest, TheKeyboardComesBackFromTheFileDialogWhateverTheAnswer) {
    // The dialog is a window of its own that takes the keyboard; nothing hands it back when it
    // closes (no window manager does on a bare X server).
    const auto dialogTakesTheKeyboard = [] {
        // A real window stands in for the file dialog, so the activation truly leaves the
        // inspection window and has to be brought back.
        QWidget dialog;
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.close();
    };
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* browseButton = find<PushButton>("browseButton");
    // A file that can be marked, a cancelled dialog and an empty file take different paths after
    // the dialog, and the keyboard must return on all three.
    const std::optional<std::string> answers[] = {fileA, std::nullopt, empty};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.value_or("(cancelled)"));
        if (answer) {
            dialogs.openFiles.push_back(QString::fromStdString(*answer));
        }
        // The hook runs while the scripted dialog counts as open, that is, inside the click below.
        dialogs.whileOpenFile = dialogTakesTheKeyboard;
        click(browseButton);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // An active window is not enough: the focus must be on the button again, so that the user
        // can go on from there by keyboard.
        EXPECT_TRUE(browseButton->hasFocus());
        EXPECT_EQ(QApplication::focusWidget(), browseButton);
    }
}

TEST_F(InspectFileWindowTest, CancelledBrowseChangesNothing) {
    browse(fileA);
    tick();
    const QString checksum = text("checksum");

    // Cancelled, an empty answer, and a name that names no file.
    const std::optional<QString> answers[] = {std::nullopt, QString(),
                                              QString::fromStdString(fileA + ".gone")};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.value_or(QStringLiteral("(cancelled)")).toStdString());
        if (answer) {
            dialogs.openFiles.push_back(*answer);
        }
        // For the cancelled case nothing was queued, and the empty queue is what the scripted
        // dialog answers as cancelled.
        click(find<PushButton>("browseButton"));
        EXPECT_EQ(find<QLineEdit>("fileName")->text(), QString::fromStdString(fileA));
        EXPECT_EQ(text("checksum"), checksum);
        EXPECT_TRUE(check()->isEnabled());
        EXPECT_TRUE(check()->isChecked());
    }
    // One question for the first file and three in the loop; without this count the loop could
    // pass with the dialog never opened.
    EXPECT_EQ(dialogs.asked.size(), 4u);
}

// A name the dialog gives relative to the current folder is shown and inspected as the whole
// path of that file.
TEST_F(InspectFileWindowTest, ARelativeAnswerIsTheWholePathOfThatFile) {
    // The current folder belongs to the whole process, so it is kept here and put back right after
    // the click, before the checks.
    const auto folder = std::filesystem::current_path();
    std::filesystem::current_path(testing::nativePath(tmp / "files"));
    // Only "check.exe" is answered, which names a file just because the current folder is the one
    // that holds it.
    dialogs.openFiles.push_back(QString::fromStdString(
        std::filesystem::path(testing::nativePath(fileA)).filename().string()));
    click(find<PushButton>("browseButton"));
    std::filesystem::current_path(folder);
    EXPECT_EQ(find<QLineEdit>("fileName")->text(), QString::fromStdString(fileA));
    EXPECT_EQ(text("checksum"), QStringLiteral("CBF43926"));
}

TEST_F(InspectFileWindowTest, CheckBoxIsEnabledForFilesUpTo750KbWithAChecksum) {
    struct Case {
        const char* name;
        std::uint64_t length;
        QString size;
        bool enabled;
    };
    // The size text and the box are decided separately. One byte reads "0" and can still be
    // marked, while 768000 and 768001 bytes both read "750" and only the first can.
    const Case cases[] = {
        {"empty.bin", 0, sizeText("0"), false},
        {"one.bin", 1, sizeText("0"), true},
        {"below.bin", 767999, sizeText("750"), true},
        {"limit.bin", 768000, sizeText("750"), true},
        {"above.bin", 768001, sizeText("750"), false},
        {"large.bin", 2'000'000, sizeText("1953", "12"), false}, // 1953.125: half, to even
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            tmp.writeSparse(std::string("sizes/") + c.name, c.length, c.length > 0 ? "MZ" : "");
        browse(path);
        EXPECT_EQ(text("size"), c.size);
        // An empty file has no checksum to show, and nothing a "0" line could name.
        EXPECT_EQ(text("checksum") == QStringLiteral("(kosong)"), c.length == 0);
        // All files go through the same window in turn, so the box has to be enabled after the
        // empty file and disabled again after the one at the limit.
        EXPECT_EQ(check()->isEnabled(), c.enabled);
    }
}

TEST_F(InspectFileWindowTest, MarkIsSetOnlyForATickedEnabledBoxAtClose) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> before;
        std::function<void()> steps;
        std::optional<std::uint32_t> after;
    };
    // 0xABC stands for a mark made earlier; where it is also the expected result, closing must
    // have left the database alone. The steps are stored as functions and run in the loop below,
    // once the window is open and the mark is set.
    const Case cases[] = {
        {"ticked", std::nullopt, [&] { browseAndTick(fileA); }, checksumOf("123456789")},
        {"never ticked keeps the earlier mark", 0xABC, [&] { browse(fileA); }, 0xABC},
        {"ticked then cleared", 0xABC,
         [&] {
             // The tick comes first and the second click takes it back, so at closing the box is
             // enabled but not ticked.
             browseAndTick(fileA);
             click(check());
         },
         0xABC},
        {"second file browsed with the box ticked", std::nullopt,
         [&] {
             // The tick stays when another file is chosen, and the mark then goes to the file
             // shown at closing, not to the one shown when the box was ticked.
             browseAndTick(fileA);
             browse(fileB);
         },
         checksumOf("another suspicious program")},
        // The box stays ticked but is disabled for the file shown: nothing is marked.
        {"over-large second file", 0xABC,
         [&] {
             browseAndTick(fileA);
             browse(large);
         },
         0xABC},
        {"empty second file", 0xABC,
         [&] {
             browseAndTick(fileA);
             browse(empty);
         },
         0xABC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Showing the window again clears the file and the tick of the case before, so the cases
        // do not depend on each other.
        window.showAndRaise();
        database.setMarkedChecksum(c.before);
        c.steps();
        // The mark is passed on only by this closing, so the database is compared after it and not
        // after the steps.
        closeBy(CloseWay::TutupButton);
        EXPECT_EQ(database.markedChecksum(), c.after);
    }
}

TEST_F(InspectFileWindowTest, TwoMarksInARowLeaveTheLastInForce) {
    browse(fileA);
    tick();
    closeBy(CloseWay::TutupButton);
    window.showAndRaise();
    browse(fileB);
    tick();
    closeBy(CloseWay::TutupButton);
    // The database holds one mark, so the second replaces the first and does not join it.
    EXPECT_EQ(database.markedChecksum(), checksumOf("another suspicious program"));
}

TEST_F(InspectFileWindowTest, FileThatCannotBeReadClearsTheFieldsAndCannotBeMarked) {
    struct Case {
        const char* name;
        std::string path;
        FailingStep step;
    };
    std::vector<Case> cases{
        {"content read fails", fileB, FailingStep::Open},
        {"length fails", fileB, FailingStep::Length},
    };
#ifndef _WIN32
    const std::string fifo = tmp / "files/pipe.exe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO needs no staged failure: the real file system already refuses it as something other
    // than a regular file.
    cases.push_back({"FIFO", fifo, FailingStep::None});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.showAndRaise();
        database.setMarkedChecksum(0xABC);
        browse(fileA);
        tick();
        // The failure is set up after the first file was shown, so there are filled fields and a
        // tick that the failing file must deal with.
        files.failAt(c.path, c.step);

        browse(c.path);

        // This differs from a name that names no file, which leaves the earlier file on show: here
        // the file exists but cannot be read, and all fields are emptied.
        EXPECT_EQ(find<QLineEdit>("fileName")->text(), QString());
        for (const char* field :
             {"size", "checksum", "type", "compiler", "packer", "md5", "sha256", "sha256Rest"}) {
            EXPECT_EQ(text(field), QString()) << field;
        }
        EXPECT_FALSE(check()->isEnabled());
        EXPECT_TRUE(check()->isChecked()); // the tick is the user's
        closeBy(CloseWay::CloseCall);
        // The box is still ticked but disabled, so closing keeps the earlier mark and does not
        // mark the first file.
        EXPECT_EQ(database.markedChecksum(), 0xABCu);
        // Takes the failure away again, so that the next case can show its first file normally.
        files.failAt("", FailingStep::None);
    }
}

TEST_F(InspectFileWindowTest, MarkedFileIsFoundByLookupAndByAScan) {
    // Whatever name the database gives the checksum, the mark names it.
    tmp.write("program/Trelin.db", keyOf("123456789") + ":Some.Virus\r\nSelesai:Selesai\r\n");
    browse(fileA);
    tick();
    closeBy(CloseWay::TutupButton);

    // The name comes from the mark and not from a line in the database file, and it is there as
    // soon as the window has closed.
    EXPECT_EQ(database.lookup(checksumOf("123456789")), "Permintaan User");

    // The scan engine has to be given something that stops running programs; this one does
    // nothing, so the test touches no process.
    struct NoStopper final : view::RunningProgramStopper {
        void stopProgramsRunning(const std::string&, const platform::FileStamp&) override {}
    } stopper;
    // The same content under another name and ending, in another folder: only the checksum can
    // connect it with the marked file.
    const std::string copy = tmp.write("scan/renamed copy.txt", "123456789");
    tmp.write("scan/clean.txt", "nothing to see");
    testing::RecordingView view;
    engine::ScanEngine engine(files, database, stopper, tmp / "Karantina");
    session::ScanPresenter presenter(view);
    presenter.present(engine, tmp / "scan", engine::StopToken());

    // Two files were scanned and one row is expected, so the clean file must not be reported.
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].virusName, "Permintaan User");
    EXPECT_EQ(view.rows[0].path, copy);
}

// A file far larger than any piece the inspection reads: it is streamed, never loaded whole, so
// a file of many gigabytes can be inspected the same way (its size text is checked with the
// other sizes).
TEST_F(InspectFileWindowTest, ALargeFileIsInspectedInPiecesNeverLoadedWhole) {
    // 40 << 20 is 41943040 bytes, or 40960 kilobytes, the number expected in the size text.
    constexpr std::uint64_t length = 40ull << 20;
    const std::string head = "MZ sparse program";
    const std::string path = tmp.writeSparse("files/huge.exe", length, head);
    // The expected checksum is worked out in two parts: first the head, then the zeros that the
    // rest of a sparse file reads as, with the result of the first part passed in as the start of
    // the second.
    std::uint32_t expected =
        signatures::crc32(std::as_bytes(std::span<const char>(head.data(), head.size())));
    // The head is 17 bytes long, which leaves 41943023 zeros. They are held in memory by the test
    // alone; the limit below concerns reads through the file system.
    const std::vector<std::byte> zeros(length - head.size());
    expected = signatures::crc32(zeros, expected);
    // Set back so that only the reads of this one file are measured.
    files.largestRead = 0;

    browse(path);

    EXPECT_EQ(text("checksum").toStdString(),
              signatures::checksumText(signatures::asSigned(expected)));
    EXPECT_EQ(text("size"), sizeText("40960"));
    EXPECT_FALSE(check()->isEnabled());
    // A value still at 0 would mean that the content was not read through the measured file, and
    // the limit below would then prove nothing.
    EXPECT_GT(files.largestRead, 0u);
    // 4 << 20 is 4194304 bytes, about a tenth of the file, so pieces may change in size up to that
    // limit without touching this test.
    EXPECT_LE(files.largestRead, std::size_t{4} << 20) << "a read asked for the file whole";
}

} // namespace
} // namespace trelin::auxwindows
