#pragma once

#include "app/Antivirus.h"
#include "platform/NativeServices.h"
#include "platform/System.h"
#include "support/QStringPrinting.h"
#include "support/RecordingShell.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QMessageBox>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trelin::testing {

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
