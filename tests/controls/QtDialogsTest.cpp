// The program's own dialogs: message boxes answered by a click on their buttons, and the file
// dialogs read part by part with a translation of Qt in place that turns every word of Qt's own
// into a marker, so a text the program forgot to set shows.

#include "controls/UserDialogs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

namespace trelin::controls {
namespace {

// Has to be text that the dialogs do not use themselves, since any collected text containing it
// fails the check.
constexpr const char* QtsWord = "<Qt>";

// Every text Qt translates becomes the marker while this lives.
class QtWordsMarked {
public:
    // Qt asks the translator installed last before the others, so the marker wins. The member is
    // already built when this body runs.
    QtWordsMarked() { QCoreApplication::installTranslator(&m_translator); }
    // Runs before m_translator is destroyed, so the application is not left holding a dead
    // translator.
    ~QtWordsMarked() { QCoreApplication::removeTranslator(&m_translator); }
    QtWordsMarked(const QtWordsMarked&) = delete;
    QtWordsMarked& operator=(const QtWordsMarked&) = delete;

private:
    class Marker final : public QTranslator {
    public:
        // No catalogue is loaded, so the base class would report this translator as empty although
        // it answers every lookup.
        bool isEmpty() const override { return false; }
        // Context, source text and count are ignored. Only texts looked up through translation
        // change; a literal the program sets itself comes through as it is, and that difference is
        // what the tests read.
        QString translate(const char*, const char*, const char*, int) const override {
            return QString::fromLatin1(QtsWord);
        }
    };
    Marker m_translator;
};

// Every text the user can read or hear in the dialog: labels, buttons, tooltips, accessible
// names and descriptions, the type list, menu entries, the list's headers and its type column.
QStringList textsOf(QWidget& dialog) {
    QStringList texts{dialog.windowTitle()};
    // The search goes down through all levels, so it also reaches the widgets Qt builds inside the
    // dialog.
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts << button->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                texts << combo->itemText(i);
            }
        }
    }
    // The side list of places.
    for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* model = view->model();
        // Reads top-level rows and the first column only. The null check sits in the loop
        // condition, ahead of the call on the model, because a view need not have one.
        for (int row = 0; model != nullptr && row < model->rowCount(); ++row) {
            texts << model->index(row, 0).data().toString();
        }
    }
    for (QAction* action : dialog.findChildren<QAction*>()) {
        texts << action->text() << action->toolTip();
    }
    // The file list needs its own pass: its model covers the file system, and the folder on show
    // is the tree's root index. Rows and columns are therefore counted under that index and not
    // from the top of the model.
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QAbstractItemModel* model = tree->model();
        for (int column = 0; column < model->columnCount(tree->rootIndex()); ++column) {
            texts << model->headerData(column, Qt::Horizontal).toString();
            for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
                texts << model->index(row, column, tree->rootIndex()).data().toString();
            }
        }
    }
    // A null string equals an empty one in Qt, so this drops both kinds.
    texts.removeAll(QString());
    return texts;
}

QString labelText(QWidget& dialog, const char* name) {
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    // A missing label gives a text that matches no expected one, so the test fails with a readable
    // message and does not read a null pointer.
    return label == nullptr ? QStringLiteral("(none)") : label->text();
}

QStringList buttonTexts(QWidget& dialog) {
    QStringList texts;
    for (auto* button : dialog.findChildren<QAbstractButton*>()) {
        // Tool buttons that show only an icon have no text and would add blanks to the joined
        // list.
        if (!button->text().isEmpty()) {
            texts << button->text();
        }
    }
    // Sorted so that the order in which the buttons were created does not matter: "&Batal" comes
    // before "&Buka", "&Pilih" and "&Simpan", which is why the expected text can start with it.
    texts.sort();
    return texts;
}

// A folder with a subfolder and a file, for the list to show.
struct Listed {
    Listed() {
        QDir(dir.path()).mkdir(QStringLiteral("sub"));
        QFile file(dir.filePath(QStringLiteral("catatan.txt")));
        // Opening for writing creates the file, empty, and the QFile closes it when the
        // constructor ends. ASSERT_TRUE cannot be used here, because it returns from the function
        // and a constructor does not allow that form.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Deletes the folder and its contents when the Listed goes, so a Listed must outlive the
    // dialogs that show it.
    QTemporaryDir dir;
};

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
            // ASSERT returns from this lambda only; the test body carries on after it.
            ASSERT_NE(box, nullptr) << "no message box is shown";
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                captions << button->text();
                if (button->text() == QString::fromLatin1(c.click)) {
                    chosen = button;
                }
            }
            if (chosen == nullptr) {
                // Without an answer message() would keep waiting and the test would hang, so an
                // unknown caption still closes the box.
                box->reject();
                return;
            }
            QTest::mouseClick(chosen, Qt::LeftButton);
        });
        QtDialogs dialogs;
        // Blocks until the box is answered, so the timer has to be set before this call. That also
        // keeps the locals alive that the timer's lambda uses by reference.
        const auto answer =
            dialogs.message(nullptr, QMessageBox::Question, QStringLiteral("Anda Yakin?"),
                            QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
        // The order of buttons in a message box depends on the platform, so the captions are
        // sorted before they are compared.
        captions.sort();
        EXPECT_EQ(captions.join(QLatin1Char(' ')).toStdString(), "&Tidak &Ya");
        EXPECT_EQ(answer, c.expected);
    }
}

TEST(QtDialogs, MessageBoxButtonsReadIndonesianWhateverQtsTranslation) {
    // In place before the box is built, so a text taken from Qt while building is already the
    // marker.
    const QtWordsMarked marked;
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } cases[] = {{QMessageBox::Ok, "OK"},
                 {QMessageBox::Yes, "&Ya"},
                 {QMessageBox::No, "&Tidak"},
                 {QMessageBox::Cancel, "Batal"}};
    // The box is not shown here: the button texts can be read as soon as it is made, so no event
    // loop and no answer are needed.
    const auto box = makeMessageBox(
        nullptr, QMessageBox::Information, QStringLiteral("Trelin"), QStringLiteral("Selesai."),
        QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QAbstractButton* button = box->button(c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().toStdString(), c.text);
    }
}

TEST(QtDialogs, FileDialogsReadIndonesianInEveryPart) {
    const QtWordsMarked marked;
    const Listed listed;
    const struct {
        const char* name;
        // A function and not a finished dialog, so each one is built only in its own round and is
        // gone before the next.
        std::function<std::unique_ptr<QFileDialog>()> make;
        const char* fileNameLabel;
        const char* accept;
        // Listed holds "sub" and "catatan.txt", which gives 1 row without files and 2 with them.
        // The suggested "laporan.txt" of the save dialog does not exist on disk and adds no row.
        int listed; // the subfolder, and the file where files are shown
    } cases[] = {
        {"folder dialog",
         [&] {
             auto dialog = makeFolderDialog(nullptr, QStringLiteral("Pilih folder"));
             dialog->setDirectory(listed.dir.path());
             return dialog;
         },
         "&Nama folder:", "&Pilih", 1},
        {"open-file dialog",
         [&] {
             return makeOpenFileDialog(nullptr, QStringLiteral("Buka file"), QString(),
                                       listed.dir.path());
         },
         "&Nama file:", "&Buka", 2},
        {"save dialog",
         [&] {
             return makeSaveFileDialog(
                 nullptr, QStringLiteral("Simpan Laporan"),
                 {QStringLiteral("Laporan teks (*.txt)"), QStringLiteral("CSV (*.csv)")},
                 listed.dir.filePath(QStringLiteral("laporan.txt")));
         },
         "&Nama file:", "&Simpan", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dialog = c.make();
        dialog->show();
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        // The list is filled from another thread.
        QTRY_VERIFY(tree->model()->rowCount(tree->rootIndex()) == c.listed);

        EXPECT_EQ(labelText(*dialog, "lookInLabel").toStdString(), "Lihat di:");
        EXPECT_EQ(labelText(*dialog, "fileNameLabel").toStdString(), c.fileNameLabel);
        EXPECT_EQ(labelText(*dialog, "fileTypeLabel").toStdString(), "Jenis file:");
        EXPECT_EQ(buttonTexts(*dialog).join(QLatin1Char(' ')).toStdString(),
                  std::string("&Batal ") + c.accept);
        EXPECT_EQ(tree->model()->headerData(0, Qt::Horizontal).toString().toStdString(), "Nama");
        // The "Lihat di" list is filled when it opens.
        auto* lookIn = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        ASSERT_NE(lookIn, nullptr);
        // Opening the list once is enough to fill it. It has to happen before textsOf() runs, or
        // its entries would not be among the texts.
        lookIn->showPopup();
        lookIn->hidePopup();
        const QStringList texts = textsOf(*dialog);
        for (const QString& text : texts) {
            EXPECT_FALSE(text.contains(QString::fromLatin1(QtsWord)))
                << "a part reads Qt's own word: " << text.toStdString();
        }
        // Finding no marker would also succeed on an empty collection. These two words show that
        // textsOf() really did read texts from the dialog.
        EXPECT_TRUE(texts.contains(QStringLiteral("Folder")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Komputer")));
        dialog->reject();
    }
}

TEST(QtDialogs, TheFolderDialogTakesATypedPathAndAnswersAMissingOneInIndonesian) {
    const Listed listed;
    const QString missing = listed.dir.filePath(QStringLiteral("tidak-ada"));
    QString warning;
    bool stillOpen = false;
    // chooseFolder() blocks further down, so timers play the user, each set before the call that
    // blocks. This one runs in the folder dialog's loop, the next in the loop of the warning that
    // the Return key opens, and the last after that warning has been answered.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no folder dialog is shown";
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // Answers the warning from inside its own event loop, then types the real folder.
        QTimer::singleShot(0, [&, dialog, edit] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                warning = box->text();
                QTest::keyClick(box, Qt::Key_Return);
            }
            // dialog and edit are locals of the outer lambda, which may have ended when this runs,
            // so they are captured by value. The names captured by reference belong to the test
            // body, which is still waiting in chooseFolder().
            QTimer::singleShot(0, [&, dialog, edit] {
                stillOpen = dialog->isVisible();
                edit->setText(listed.dir.filePath(QStringLiteral("sub")));
                QTest::keyClick(edit, Qt::Key_Return);
            });
        });
        // Comes after the timer is set, because the Return below opens the warning and keyClick
        // does not come back until the warning is closed.
        edit->setText(missing);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QtDialogs dialogs;
    const auto chosen = dialogs.chooseFolder(nullptr, QStringLiteral("Pilih folder"));
    // The warning names only the last part of the missing path, not the whole of it.
    EXPECT_EQ(warning.toStdString(), "tidak-ada\nFolder tidak ditemukan.\nPeriksa nama folder yang "
                                     "diberikan.");
    // The warning must not close the folder dialog with it; the second path is typed into the same
    // dialog.
    EXPECT_TRUE(stillOpen);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->toStdString(), listed.dir.filePath(QStringLiteral("sub")).toStdString());
}

// The save dialog: a name typed without an ending takes the chosen type's, and a file that is
// there is chosen only once the user said to replace it, asked in the program's words.
TEST(QtDialogs, TheSaveDialogGivesTheChosenTypesEndingAndAsksBeforeReplacing) {
    const Listed listed;
    const QStringList filters{QStringLiteral("Laporan teks (*.txt)"),
                              QStringLiteral("CSV (*.csv)")};
    // Row by row: "laporan" takes .csv with type 1 and .txt with type 0. "hasil.csv" keeps its
    // ending although type 0 is *.txt, and the type reported stays 0. "catatan.txt" was already
    // made by Listed, so it is the one row that brings up the question.
    const struct {
        const char* label;
        QString typed;
        int filter;                          // the type chosen in the dialog
        // NoButton stands in rows where no question is expected; the value is read only when a
        // second question is up.
        QMessageBox::StandardButton replace; // the answers to the question, No first
        QString chosen;
        int chosenFilter;
        bool asked;
    } cases[] = {
        {"TheChosenTypesEnding", QStringLiteral("laporan"), 1, QMessageBox::NoButton,
         listed.dir.filePath(QStringLiteral("laporan.csv")), 1, false},
        {"TheFirstTypeAtFirst", QStringLiteral("laporan"), 0, QMessageBox::NoButton,
         listed.dir.filePath(QStringLiteral("laporan.txt")), 0, false},
        {"AnEndingTypedIsKept", QStringLiteral("hasil.csv"), 0, QMessageBox::NoButton,
         listed.dir.filePath(QStringLiteral("hasil.csv")), 0, false},
        {"AFileThereIsReplacedAfterYa", QStringLiteral("catatan.txt"), 0, QMessageBox::Yes,
         listed.dir.filePath(QStringLiteral("catatan.txt")), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QStringList questions;
        bool stillOpenAfterNo = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "no save dialog is shown";
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            // The type chosen as the user does, from the list's keys.
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            // The type list starts at its first entry, so filter 1 takes one Down key and filter 0
            // takes none.
            for (int down = 0; down < c.filter; ++down) {
                QTest::keyClick(types, Qt::Key_Down);
            }
            // The question is answered No, then the name is given again and answered Ya.
            QTimer::singleShot(0, [&, dialog, edit] {
                // Does nothing when no message box is up, as in the rows where the name is
                // accepted at once.
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    questions << box->text();
                    // No closes the question but must leave the save dialog open. The next timer
                    // checks that before it gives the same name again.
                    box->button(QMessageBox::No)->click();
                    QTimer::singleShot(0, [&, dialog, edit] {
                        stillOpenAfterNo = dialog->isVisible();
                        // Set before the second Return, since that key brings the question up
                        // again and blocks until this timer has answered it.
                        QTimer::singleShot(0, [&] {
                            if (auto* again =
                                    qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                                questions << again->text();
                                again->button(c.replace)->click();
                            }
                        });
                        edit->setText(c.typed);
                        QTest::keyClick(edit, Qt::Key_Return);
                    });
                }
            });
            edit->setText(c.typed);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QtDialogs dialogs;
        const auto chosen = dialogs.chooseSaveFile(nullptr, QStringLiteral("Simpan Laporan"),
                                                   filters, listed.dir.filePath(QString()));

        // Ends the test if nothing was chosen, because the lines below read the value.
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->file.toStdString(), c.chosen.toStdString());
        EXPECT_EQ(chosen->filter, c.chosenFilter);
        if (c.asked) {
            EXPECT_TRUE(stillOpenAfterNo);
            // The same question twice: once answered No, and once more after the name was given
            // again.
            EXPECT_EQ(questions,
                      (QStringList{QStringLiteral("catatan.txt sudah ada.\nGanti file itu?"),
                                   QStringLiteral("catatan.txt sudah ada.\nGanti file itu?")}));
        } else {
            EXPECT_TRUE(questions.isEmpty());
        }
    }
}

} // namespace
} // namespace trelin::controls

namespace trelin::controls {
namespace {

// The rows of the folder dialog's side panel as it shows them.
QStringList sidebarNames(QFileDialog& dialog) {
    QStringList names;
    // Without a side panel the list stays empty, and the size check in the caller then fails
    // before a name is read.
    if (auto* sidebar = dialog.findChild<QAbstractItemView*>(QStringLiteral("sidebar"))) {
        for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
            names << sidebar->model()->index(row, 0).data().toString();
        }
    }
    return names;
}

TEST(FolderDialogPlaces, TheDrivesComeFirstByTheirLabelsAndStaySo) {
    QTemporaryDir stick;
    QTemporaryDir card;
    // The labels differ from the folders' own names, so a label that Qt replaced would show. The
    // doubled backslash puts the plain characters \x1b[31m into the label, not an escape code, and
    // they must appear just so.
    const QList<SidebarPlace> places{
        {QUrl::fromLocalFile(stick.path()), QStringLiteral("FLASHDISK")},
        {QUrl::fromLocalFile(card.path()), QStringLiteral("KARTU\\x1b[31m")}};
    const auto dialog = makeFolderDialog(nullptr, QStringLiteral("Pilih folder"), places);
    const QList<QUrl> urls = dialog->sidebarUrls();
    // Guards the two index reads below, which are not allowed past the end of the list.
    ASSERT_GE(urls.size(), 2);
    EXPECT_EQ(urls[0], places[0].folder);
    EXPECT_EQ(urls[1], places[1].folder);
    dialog->show();
    // The panel names its places by their folders again as they change: the labels stay.
    dialog->setDirectory(stick.path());
    // A new file in the folder on show makes the dialog's file system model notice a change.
    QFile(stick.path() + QStringLiteral("/baru")).open(QIODevice::WriteOnly);
    // Runs the event loop for 200 ms, so that change notices and any renaming they cause arrive
    // before the names are read.
    QTest::qWait(200);
    const QStringList names = sidebarNames(*dialog);
    ASSERT_GE(names.size(), 2);
    EXPECT_EQ(names[0], QStringLiteral("FLASHDISK"));
    EXPECT_EQ(names[1], QStringLiteral("KARTU\\x1b[31m"));
    // The dialog's own places follow, one each.
    const auto plain = makeFolderDialog(nullptr, QStringLiteral("Pilih folder"));
    for (const QUrl& own : plain->sidebarUrls()) {
        // A count of 0 would mean a place was lost and 2 that it was doubled. Together with the
        // size check below, this leaves the two drives plus the dialog's own places and nothing
        // else.
        EXPECT_EQ(urls.count(own), 1) << own.toString().toStdString();
    }
    EXPECT_EQ(urls.size(), plain->sidebarUrls().size() + 2);
}

TEST(FolderDialogPlaces, ALaterDialogListsNoDriveOfAnEarlierOne) {
    QTemporaryDir stick;
    const QUrl drive = QUrl::fromLocalFile(stick.path());
    {
        const auto dialog = makeFolderDialog(nullptr, QStringLiteral("Pilih folder"),
                                             {{drive, QStringLiteral("FLASHDISK")}});
        dialog->show();
        QTest::qWait(50);
        // Has to hold first, or the checks below would succeed without the drive ever having been
        // listed.
        ASSERT_TRUE(dialog->sidebarUrls().contains(drive));
    } // Qt keeps the side panel's places in its settings here
    EXPECT_FALSE(
        makeFolderDialog(nullptr, QStringLiteral("Pilih folder"))->sidebarUrls().contains(drive));
    // The open-file dialog is checked as well, because the places Qt saves are shared between its
    // file dialogs.
    EXPECT_FALSE(
        makeOpenFileDialog(nullptr, QStringLiteral("Buka"), {}, {})->sidebarUrls().contains(drive));
}

TEST(FolderDialogPlaces, WithoutDrivesThePanelIsTheDialogsOwn) {
    const auto plain = makeFolderDialog(nullptr, QStringLiteral("Pilih folder"));
    QFileDialog reference;
    // Qt reports no side panel places for a native dialog, so the comparison needs the one Qt
    // draws itself.
    reference.setOption(QFileDialog::DontUseNativeDialog);
    // The lists are compared element by element, so the order of the places counts too.
    EXPECT_EQ(plain->sidebarUrls(), reference.sidebarUrls());
}

} // namespace
} // namespace trelin::controls
