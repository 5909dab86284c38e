#pragma once

#include "auxwindows/AuxiliaryWindow.h"
#include "auxwindows/ScriptRunner.h"
#include "controls/UserDialogs.h"
#include "platform/FileSystem.h"

#include <string>

namespace trelin::controls {
class PushButton;
}

namespace trelin::auxwindows {

class LinkLabel;

// The recovery script that ships in the program folder.
#ifdef _WIN32
inline constexpr const char* RecoveryScriptName = "FileRecover.bat";
#else
inline constexpr const char* RecoveryScriptName = "FileRecover.sh";
#endif

// "Trelin External Tool": one link that runs the recovery script from the program folder, or
// tells the user that the script is missing. The owner is disabled while the window is open.
//
// The script tells its outcome in a desktop notification; where it could show none, it prints
// its one-line summary instead, which the window shows in a message box once the script ends.
class RecoveryToolWindow final : public AuxiliaryWindow {
    Q_OBJECT

public:
    RecoveryToolWindow(QWidget* owner, ScriptRunner& scripts, platform::FileSystem& files,
                       std::string programFolder, controls::UserDialogs& dialogs);

    // The full path of the recovery script the link looks for.
    std::string scriptPath() const;

private:
    void runLinkClicked();
    void scriptEnded(const ScriptEnd& end);

    ScriptRunner& m_scripts;
    platform::FileSystem& m_files;
    std::string m_programFolder;
    controls::UserDialogs& m_dialogs;
    LinkLabel* m_runLink = nullptr;
    controls::PushButton* m_closeButton = nullptr;
};

} // namespace trelin::auxwindows
