#pragma once

#include "controls/UserDialogs.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <vector>

namespace trelin::testing {

// The dialogs answered by the test, without showing anything. Each kind of dialog takes its
// answers from a queue; once the queue is empty a folder or open-file dialog answers `folder`
// or `openFile` (nothing: cancelled) and a message box its OK button (Yes where it has none),
// or, with Answers::OnlyQueued, the dialog fails the test. A kind the test does not expect
// fails it too. Everything asked is recorded, in order.
class ScriptedDialogs final : public controls::UserDialogs {
public:
    enum class Kind { Folder, Message, OpenFile, SaveFile };

    // One dialog asked for. `title` is the folder dialog's prompt, the message box's or the
    // file dialog's title; the fields another kind has not stay empty.
    struct Asked {
        Kind kind;
        QWidget* owner = nullptr;
        QString title{};
        QString text{};
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons{};
        QString filter{};
        QString folder{};      // where the open-file dialog starts, the save dialog's file
        QStringList filters{}; // the save dialog's types of file
    };

    // What a dialog answers once its queue is empty.
    enum class Answers { Standing, OnlyQueued };

    // Every kind of dialog is expected.
    ScriptedDialogs();
    // Only these kinds are: asking for another fails the test.
    explicit ScriptedDialogs(std::initializer_list<Kind> expected,
                             Answers beyondQueue = Answers::Standing);

    std::optional<QString> chooseFolder(QWidget* owner, const QString& prompt) override;
    QMessageBox::StandardButton message(QWidget* owner, QMessageBox::Icon icon,
                                        const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons) override;
    std::optional<QString> chooseOpenFile(QWidget* owner, const QString& title,
                                          const QString& filter, const QString& folder) override;
    std::optional<controls::SaveChoice> chooseSaveFile(QWidget* owner, const QString& title,
                                                       const QStringList& filters,
                                                       const QString& suggested) override;

    // The next answers, first in front.
    std::deque<std::optional<QString>> folders;
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<std::optional<QString>> openFiles;
    std::deque<std::optional<controls::SaveChoice>> saveFiles;
    // What the dialogs answer once their queue is empty.
    std::optional<QString> folder;
    std::optional<QString> openFile;
    std::optional<controls::SaveChoice> saveFile;

    // What happens on screen while a dialog of that kind is up.
    std::function<void()> whileFolder;
    std::function<void()> whileMessage;
    std::function<void()> whileOpenFile;
    std::function<void()> whileSaveFile;

    std::vector<Asked> asked;    // every dialog
    std::vector<Asked> messages; // the message boxes among them
    QStringList folderPrompts;   // the folder dialogs' prompts
    QStringList openFileTitles;  // the open-file dialogs' titles
    QStringList saveFileTitles;  // the save dialogs' titles

private:
    // Records the dialog and runs what happens while it is up; false when the test did not
    // expect its kind.
    bool ask(const Asked& asked, const std::function<void()>& whileUp);
    // Whether a dialog beyond its queue may take the standing answer.
    bool mayAnswerBeyondQueue(const Asked& asked) const;

    std::set<Kind> m_expected;
    Answers m_answers;
};

} // namespace trelin::testing
