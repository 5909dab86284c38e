// Coming back to the main window from another window of the program runs the activation steps
// once and gives the main window the keyboard; nothing else runs them. The steps are counted by
// the outdated-release notice, which the clock's date shows at every run. Nothing here hands the
// focus around as a window manager would: the program must not depend on one.

#include "AppHarness.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace trelin::testing {
namespace {

// The menu entry (or main-window button) that opens a window, and that window's own close
// button.
struct OwnWindow {
    const char* opener;
    const char* closeButton;
    bool disablesMain;
};
const OwnWindow OwnWindows[] = {
    {"inspectFileEntry", "closeButton", true},   {"externalToolEntry", "closeButton", true},
    {"signatureListEntry", "closeButton", true}, {"aboutEntry", "closeButton", true},
    {"quarantineEntry", "closeButton", true},    {"updateButton", "cancelButton", false},
    {"historyEntry", "closeButton", true},
};

// How the user leaves it.
enum class Leave {
    OwnButton,
    CloseBox,  // what a window manager's close box sends
    Hide,      // hidden by the program
    ClickMain, // a click into the main window, which Qt answers by activating it
};

const char* nameOf(Leave leave) {
    switch (leave) {
    case Leave::OwnButton:
        return "own button";
    case Leave::CloseBox:
        return "close box";
    case Leave::Hide:
        return "hide";
    case Leave::ClickMain:
        return "click into the main window";
    }
    return "?";
}

class ReturnTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        serve();
        noticesAtStart = notices();
        ASSERT_EQ(noticesAtStart, 1) << "the first activation";
        window.setCaption(view::Control::Status, "elsewhere");
        // Each message box takes the keyboard, and closing it gives it back to nobody, as on
        // an X server without a window manager.
        harness.dialogs.whileMessage = [] {
            QWidget box;
            box.show();
            box.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
            box.close();
        };
    }

    int notices() const {
        int count = 0;
        for (const auto& message : harness.dialogs.messages) {
            count += message.title == QStringLiteral("Peringatan") ? 1 : 0;
        }
        return count;
    }
    int stepsRun() const { return notices() - noticesAtStart; }

    // Lets every pending event and zero timer run.
    static void serve() {
        for (int turn = 0; turn < 5; ++turn) {
            QTest::qWait(10);
        }
    }

    QWidget* open(const OwnWindow& own) {
        const auto shown = [this] {
            QList<QWidget*> windows;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget != &window && widget->isVisible() && !qobject_cast<QMenu*>(widget)) {
                    windows << widget;
                }
            }
            return windows;
        };
        const QList<QWidget*> before = shown();
        if (std::string_view(own.opener) == "updateButton") {
            harness.click(own.opener);
        } else {
            auto* action = window.findChild<QAction*>(QString::fromLatin1(own.opener));
            EXPECT_NE(action, nullptr) << own.opener;
            if (action == nullptr) {
                return nullptr;
            }
            action->trigger();
        }
        QWidget* opened = nullptr;
        for (QWidget* widget : shown()) {
            if (!before.contains(widget)) {
                opened = widget;
            }
        }
        EXPECT_NE(opened, nullptr) << own.opener;
        if (opened != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(opened)) << own.opener;
        }
        return opened;
    }

    void leave(QWidget& other, const OwnWindow& own, Leave how) {
        switch (how) {
        case Leave::OwnButton: {
            auto* button = other.findChild<QWidget*>(QString::fromLatin1(own.closeButton));
            ASSERT_NE(button, nullptr) << own.closeButton;
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
            break;
        }
        case Leave::CloseBox:
            ASSERT_NE(other.windowHandle(), nullptr);
            other.windowHandle()->close();
            break;
        case Leave::Hide:
            other.hide();
            break;
        case Leave::ClickMain:
            window.activateWindow();
            break;
        }
        serve();
    }

    void expectBackInTheMainWindow() {
        EXPECT_TRUE(window.isEnabled());
        EXPECT_TRUE(window.isActiveWindow());
        const QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "nothing has the keyboard";
        EXPECT_EQ(focused->window(), &window);
        EXPECT_EQ(harness.labelText("status"), QStringLiteral("Trelin Antivirus 2011"));
    }

    AppHarness harness;
    app::Antivirus& window = harness.shownWindow();
    int noticesAtStart = 0;
};

TEST_F(ReturnTest, LeavingAnOwnWindowRunsTheStepsOnceAndHandsTheKeyboardBack) {
    for (const auto& own : OwnWindows) {
        for (const Leave how : {Leave::OwnButton, Leave::CloseBox, Leave::Hide}) {
            SCOPED_TRACE(std::string(own.opener) + ", " + nameOf(how));
            window.setCaption(view::Control::Status, "elsewhere");
            const int before = stepsRun();
            QWidget* other = open(own);
            ASSERT_NE(other, nullptr);
            serve();
            EXPECT_EQ(stepsRun(), before) << "opening is no return";

            leave(*other, own, how);
            EXPECT_FALSE(other->isVisible());
            EXPECT_EQ(stepsRun(), before + 1);
            expectBackInTheMainWindow();
        }
    }
}

TEST_F(ReturnTest, AClickOnADisabledMainWindowAMessageBoxOrTheFolderDialogIsNoReturn) {
    for (const auto& own : OwnWindows) {
        SCOPED_TRACE(own.opener);
        window.setCaption(view::Control::Status, "elsewhere");
        const int before = stepsRun();
        QWidget* other = open(own);
        ASSERT_NE(other, nullptr);
        for (int click = 0; click < 2; ++click) {
            leave(*other, own, Leave::ClickMain);
            other->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(other));
        }
        EXPECT_TRUE(other->isVisible());
        if (own.disablesMain) {
            EXPECT_EQ(stepsRun(), before) << "a click on a disabled window";
            EXPECT_EQ(harness.labelText("status"), QStringLiteral("elsewhere"));
        } else {
            EXPECT_EQ(stepsRun(), before + 2) << "each click back into the usable window";
        }

        // Closing it afterwards is one more return.
        const int beforeClosing = stepsRun();
        leave(*other, own, Leave::OwnButton);
        EXPECT_EQ(stepsRun(), beforeClosing + 1);
        expectBackInTheMainWindow();
    }

    // Nor is coming back from a message box or the folder dialog.
    const struct {
        const char* name;
        std::function<void()> visit;
    } visits[] = {
        {"a message box of the main window",
         [this] {
             QMessageBox box(QMessageBox::Information, QStringLiteral("Trelin Project"),
                             QStringLiteral("Selesai"), QMessageBox::Ok, &window);
             box.show();
             box.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
             box.close();
             window.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
         }},
        {"the folder dialog, cancelled",
         [this] {
             harness.dialogs.folder.reset();
             harness.click("scanButton");
         }},
    };
    for (const auto& visit : visits) {
        SCOPED_TRACE(visit.name);
        window.setCaption(view::Control::Status, "elsewhere");
        const int before = stepsRun();
        visit.visit();
        serve();
        EXPECT_EQ(stepsRun(), before);
        EXPECT_EQ(harness.labelText("status"), QStringLiteral("elsewhere"));
    }
}

TEST_F(ReturnTest, WindowsClosedTogetherAreOneReturnAndNoneWhileOneStillDisablesTheMain) {
    const OwnWindow& reminder = OwnWindows[5];
    const OwnWindow& about = OwnWindows[3];
    QWidget* update = open(reminder);
    ASSERT_NE(update, nullptr);
    QWidget* aboutWindow = open(about);
    ASSERT_NE(aboutWindow, nullptr);
    ASSERT_FALSE(window.isEnabled());

    // The reminder goes while About still disables the main window: the user is not back.
    update->hide();
    serve();
    EXPECT_EQ(stepsRun(), 0);
    EXPECT_TRUE(aboutWindow->isVisible());

    window.showUpdateReminder();
    ASSERT_TRUE(update->isVisible());
    update->hide();
    aboutWindow->hide();
    serve();
    EXPECT_EQ(stepsRun(), 1);
    expectBackInTheMainWindow();
}

} // namespace
} // namespace trelin::testing
