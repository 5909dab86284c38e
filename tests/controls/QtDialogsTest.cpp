// The program's own message boxes, shown for real and answered by a click on their buttons.

#include "controls/UserDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace trelin::controls {
namespace {

TEST(QtDialogs, AQuestionIsAnsweredWithYaOrTidak) {
    const struct {
        const char* click;
        QMessageBox::StandardButton expected;
    } cases[] = {{"&Ya", QMessageBox::Yes}, {"&Tidak", QMessageBox::No}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.click);
        QStringList captions;
        // Runs inside the box's own event loop, once it is shown.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << "no message box is shown";
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                captions << button->text();
                if (button->text() == QString::fromLatin1(c.click)) {
                    chosen = button;
                }
            }
            if (chosen == nullptr) {
                box->reject();
                return;
            }
            QTest::mouseClick(chosen, Qt::LeftButton);
        });
        QtDialogs dialogs;
        const auto answer =
            dialogs.message(nullptr, QMessageBox::Question, QStringLiteral("Anda Yakin?"),
                            QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
        captions.sort();
        EXPECT_EQ(captions.join(QLatin1Char(' ')).toStdString(), "&Tidak &Ya");
        EXPECT_EQ(answer, c.expected);
    }
}

} // namespace
} // namespace trelin::controls
