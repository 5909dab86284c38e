#pragma once

#include "app/Antivirus.h"
#include "controls/UserDialogs.h"
#include "platform/NativeServices.h"
#include "platform/Shell.h"
#include "platform/System.h"
#include "support/QStringPrinting.h"
#include "support/TempDir.h"

#include <QMessageBox>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trelin::testing {

// Dialogs answered by the test: a folder chosen in advance and message boxes answered from a
// queue (OK or the first button when the queue is empty). Everything asked is recorded.
class ScriptedDialogs : public controls::UserDialogs {
public:
    struct Message {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    std::optional<QString> chooseFolder(QWidget* owner, const QString& prompt) override;
    QMessageBox::StandardButton message(QWidget* owner, QMessageBox::Icon icon,
                                        const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons) override;
    std::optional<QString> chooseOpenFile(QWidget* owner, const QString& title,
                                          const QString& filter, const QString& folder) override;

    std::optional<QString> folder;
    std::optional<QString> openFile; // the answer of the open-file dialog
    QStringList openFileTitles;
    QStringList folderPrompts;
    std::vector<Message> messages;
    std::deque<QMessageBox::StandardButton> answers;
    std::function<void()> whileMessage; // what happens on screen while a message box is up
};

// A desktop that notes what the program asks it to open or run, and opens nothing.
class RecordingShell : public platform::Shell {
public:
    bool openAddress(const std::string& address) override {
        addresses.push_back(address);
        return true;
    }
    bool runScript(const std::string& path) override {
        scripts.push_back(path);
        return true;
    }
    std::vector<std::string> addresses;
    std::vector<std::string> scripts;
};

class FixedClock : public platform::Clock {
public:
    platform::LocalDate date{2026, 12, 13};
    platform::LocalDate today() override { return date; }
};

// A program folder with Trelin.db, a folder to scan, a quarantine folder, and the main window
// over them, built on demand so a test can change the setup first.
class AppHarness {
public:
    AppHarness();
    ~AppHarness();

    // The database beside the program: EICAR's three forms.
    void writeDatabase(std::string_view text);
    app::Antivirus& window();      // builds it on first use (not shown)
    app::Antivirus& shownWindow(); // shows it and lets the first activation run

    // Clicks a button of the window by its name, as the user would.
    void click(const char* objectName);
    QWidget* child(const char* objectName);
    QString labelText(const char* objectName);

    TempDir programFolder;
    // Looked in after the program folder, as an installed data folder is.
    std::vector<std::string> moreDataFolders;
    TempDir scanFolder;
    TempDir home;
    std::string quarantineFolder = home / "Karantina";
    // The user's signature folder: missing unless a test makes it.
    std::string userDataFolder = home / "share/trelin";
    ScriptedDialogs dialogs;
    FixedClock clock;
    RecordingShell shell;
    std::unique_ptr<platform::FileSystem> files;
    int endProgramCalls = 0;
    bool endForReal = false; // end the process as the program does

private:
    std::unique_ptr<app::Antivirus> m_window;
};

// EICAR's 68 bytes, the anti-malware test file every scanner knows.
std::string eicar();

} // namespace trelin::testing
