// The button as accessibility tools and screen readers see it, through Qt's accessibility tree.

#include "ButtonHarness.h"

#include <QAccessible>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace trelin::controls::testing {
namespace {

// A reference lets the callers go on without null checks. ADD_FAILURE alone does not stop a test,
// and ASSERT macros cannot be used in a function that returns a value, so the throw ends it.
QAccessibleInterface& accessibleOf(PushButton& button) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
    if (accessible == nullptr) {
        ADD_FAILURE() << "the button has no accessible interface";
        throw std::runtime_error("no accessible interface");
    }
    return *accessible;
}

TEST(PushButtonAccessible, IsAFocusablePushButtonNamedByItsCaptionWithoutTheAccessKeyMarker) {
    // The name loses a single "&" even where that "&" gives no key: "R&&D &&x &y" reads "R&D &x y"
    // with an empty accelerator. A doubled pair shows as one "&".
    const struct {
        const char* caption;
        const char* name;
        const char* accelerator;
    } cases[] = {
        {"&Scan", "Scan", "Alt+S"},          {"Tu&tup", "Tutup", "Alt+T"},
        {"Tom && Jerry", "Tom & Jerry", ""}, {"Keluar", "Keluar", ""},
        {"R&&D &&x &y", "R&D &x y", ""}, // no key after two doubled pairs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        ButtonWindow window;
        PushButton& button = window.button();
        button.setCaption(QString::fromUtf8(c.caption));
        QAccessibleInterface& accessible = accessibleOf(button);
        EXPECT_EQ(accessible.role(), QAccessible::Button);
        EXPECT_EQ(accessible.text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(accessible.text(QAccessible::Accelerator).toStdString(), c.accelerator);
        EXPECT_TRUE(accessible.state().focusable);
        // A new window for each case means no focus is left over from the previous one.
        EXPECT_FALSE(accessible.state().focused);
        EXPECT_FALSE(accessible.state().disabled);

        button.setFocus(Qt::OtherFocusReason);
        // The interface fetched before the change is asked again, so its state has to follow the
        // button live.
        EXPECT_TRUE(accessible.state().focused);
        button.setEnabled(false);
        EXPECT_TRUE(accessible.state().disabled);
        EXPECT_EQ(accessible.role(), QAccessible::Button);
    }
}

TEST(PushButtonAccessible, ThePressActionClicksOnlyAnEnabledButton) {
    ButtonWindow window;
    PushButton& button = window.button();
    button.setCaption(QStringLiteral("&Hapus"));
    QSignalSpy clicks(&button, &PushButton::clicked);
    // The same action interface serves before and after disabling, so the refusal has to come from
    // the button's current state.
    QAccessibleActionInterface* actions = accessibleOf(button).actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
              QStringList{QStringLiteral("Alt+H")});

    actions->doAction(QAccessibleActionInterface::pressAction());
    // Counted without running the event loop: the action has to click before doAction returns.
    EXPECT_EQ(clicks.count(), 1);
    button.setEnabled(false);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace
} // namespace trelin::controls::testing
