#pragma once

#include "app/Antivirus.h"
#include "platform/NativeServices.h"
#include "platform/System.h"
#include "support/QStringPrinting.h"
#include "support/RecordingShell.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QMessageBox>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trelin::testing {

// A clock whose date stays, and whose steady time moves on by `step` between any two readings:
// whatever is timed by it took `step`.
class FixedClock : public platform::Clock {
public:
    platform::LocalDate date{2026, 12, 13};
    std::chrono::steady_clock::duration step = std::chrono::milliseconds(1);
    platform::LocalDate today() override { return date; }
    std::chrono::steady_clock::time_point steadyNow() override {
        m_steady += step;
        return m_steady;
    }

private:
    std::chrono::steady_clock::time_point m_steady{};
};

// The desktop's notices as a list: what each said, and the click on the last one.
class RecordingNotifier : public app::Notifier {
public:
    void notify(const app::DesktopNotice& notice, std::function<void()> clicked) override {
        notices.push_back(notice);
        m_clicked = std::move(clicked);
    }
    void clickLast() {
        if (m_clicked) {
            m_clicked();
        }
    }

    std::vector<app::DesktopNotice> notices;

private:
    std::function<void()> m_clicked;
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
    // The records of the window's scans.
    std::string recordFolder = home / "state/trelin/riwayat";
    ScriptedDialogs dialogs;
    FixedClock clock;
    RecordingShell shell;
    RecordingNotifier notifier;
    std::unique_ptr<platform::FileSystem> files;
    // What Menu > Pindai Flashdisk finds mounted.
    std::vector<platform::RemovableDrive> removableDrives;
    int endProgramCalls = 0;
    bool endForReal = false; // end the process as the program does

private:
    std::unique_ptr<app::Antivirus> m_window;
};

// EICAR's 68 bytes, the anti-malware test file every scanner knows.
std::string eicar();

} // namespace trelin::testing
