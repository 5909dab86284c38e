/*
 * Answers requests for dialogs with values a test prepared. Each of the four dialog methods
 * records the request and passes it to ask, which checks the kind and runs the hook for the time
 * the dialog is up. After that the front of the kind's queue is the answer, and only an empty
 * queue leads to mayAnswerBeyondQueue and the standing answer. A dialog that fails the test still
 * returns a refusal or nothing, so the code that asked runs on.
 */
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>
#include <string>

namespace trelin::testing {
namespace {

const char* nameOf(ScriptedDialogs::Kind kind) {
    switch (kind) {
    case ScriptedDialogs::Kind::Folder:
        return "folder dialog";
    case ScriptedDialogs::Kind::Message:
        return "message box";
    case ScriptedDialogs::Kind::OpenFile:
        return "open-file dialog";
    case ScriptedDialogs::Kind::SaveFile:
        return "save dialog";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn when a new kind has no name here.
    return "dialog";
}

std::string describe(const ScriptedDialogs::Asked& asked) {
    return std::string(nameOf(asked.kind)) + " \"" + asked.title.toStdString() + "\" " +
           asked.text.toStdString();
}

// Takes the front answer of a queue.
template <typename Answer> Answer takeFront(std::deque<Answer>& queue) {
    // The queue must not be empty, which the callers check first. The answer is copied out because
    // pop_front destroys the element.
    Answer answer = queue.front();
    queue.pop_front();
    return answer;
}

// The button that refuses: what a message box answers when the test fails at it.
QMessageBox::StandardButton refusal(QMessageBox::StandardButtons buttons) {
    // No is preferred to Cancel: Yes, No and Cancel together give No, while Ok and Cancel give
    // Cancel. A box with neither gets Ok, even if it has no such button.
    for (const auto button : {QMessageBox::No, QMessageBox::Cancel}) {
        if (buttons.testFlag(button)) {
            return button;
        }
    }
    return QMessageBox::Ok;
}

} // namespace

ScriptedDialogs::ScriptedDialogs()
    : ScriptedDialogs({Kind::Folder, Kind::Message, Kind::OpenFile, Kind::SaveFile}) {}

ScriptedDialogs::ScriptedDialogs(std::initializer_list<Kind> expected, Answers beyondQueue)
    : m_expected(expected), m_answers(beyondQueue) {}

bool ScriptedDialogs::ask(const Asked& dialog, const std::function<void()>& whileUp) {
    // Recorded before the kind is checked, so an unexpected dialog appears in the list too.
    asked.push_back(dialog);
    if (!m_expected.contains(dialog.kind)) {
        // ADD_FAILURE marks the test as failed without ending it, hence the false that tells the
        // caller to refuse.
        ADD_FAILURE() << "an unexpected " << describe(dialog);
        return false;
    }
    if (whileUp) {
        // The hook runs before the caller looks at its queue, so it can still push the answer this
        // very dialog will take.
        whileUp();
    }
    return true;
}

bool ScriptedDialogs::mayAnswerBeyondQueue(const Asked& dialog) const {
    if (m_answers == Answers::OnlyQueued) {
        ADD_FAILURE() << "a " << describe(dialog) << " beyond the answers given";
        return false;
    }
    return true;
}

std::optional<QString> ScriptedDialogs::chooseFolder(QWidget* owner, const QString& prompt) {
    const Asked dialog{.kind = Kind::Folder, .owner = owner, .title = prompt};
    folderPrompts << prompt;
    if (!ask(dialog, whileFolder)) {
        return std::nullopt;
    }
    // A queued empty optional is an answer in itself, a cancelled dialog, and is different from an
    // empty queue, which falls through to the standing answer.
    if (!folders.empty()) {
        return takeFront(folders);
    }
    // The standing answer is not used up: it serves each later folder dialog until the test
    // changes it.
    return mayAnswerBeyondQueue(dialog) ? folder : std::nullopt;
}

QMessageBox::StandardButton ScriptedDialogs::message(QWidget* owner, QMessageBox::Icon icon,
                                                     const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons) {
    const Asked dialog{.kind = Kind::Message,
                       .owner = owner,
                       .title = title,
                       .text = text,
                       .icon = icon,
                       .buttons = buttons};
    // Added before ask, so this list also keeps the boxes that go on to fail the test.
    messages.push_back(dialog);
    if (!ask(dialog, whileMessage)) {
        return refusal(buttons);
    }
    if (!answers.empty()) {
        return takeFront(answers);
    }
    if (!mayAnswerBeyondQueue(dialog)) {
        return refusal(buttons);
    }
    // Ok with Cancel gives Ok, and Yes with No gives Yes. The result is Yes even for a box that
    // offers neither Ok nor Yes.
    return buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
}

std::optional<QString> ScriptedDialogs::chooseOpenFile(QWidget* owner, const QString& title,
                                                       const QString& filter,
                                                       const QString& startFolder) {
    const Asked dialog{.kind = Kind::OpenFile,
                       .owner = owner,
                       .title = title,
                       .filter = filter,
                       .folder = startFolder};
    openFileTitles << title;
    if (!ask(dialog, whileOpenFile)) {
        return std::nullopt;
    }
    if (!openFiles.empty()) {
        return takeFront(openFiles);
    }
    return mayAnswerBeyondQueue(dialog) ? openFile : std::nullopt;
}

std::optional<controls::SaveChoice> ScriptedDialogs::chooseSaveFile(QWidget* owner,
                                                                    const QString& title,
                                                                    const QStringList& filters,
                                                                    const QString& suggested) {
    const Asked dialog{.kind = Kind::SaveFile,
                       .owner = owner,
                       .title = title,
                       .folder = suggested,
                       .filters = filters};
    saveFileTitles << title;
    if (!ask(dialog, whileSaveFile)) {
        return std::nullopt;
    }
    if (!saveFiles.empty()) {
        return takeFront(saveFiles);
    }
    return mayAnswerBeyondQueue(dialog) ? saveFile : std::nullopt;
}

} // namespace trelin::testing
