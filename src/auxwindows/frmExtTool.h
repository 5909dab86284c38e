#pragma once

#include "auxwindows/AuxiliaryWindow.h"
#include "controls/UserDialogs.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"

#include <string>

namespace trelin::controls {
class DMSXpButton;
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
class frmExtTool final : public AuxiliaryWindow {
    Q_OBJECT

public:
    frmExtTool(QWidget* owner, platform::Shell& shell, platform::FileSystem& files,
               std::string programFolder, controls::UserDialogs& dialogs);

    // The full path of the recovery script the link looks for.
    std::string scriptPath() const;

private:
    void Label1Click();

    platform::Shell& m_shell;
    platform::FileSystem& m_files;
    std::string m_programFolder;
    controls::UserDialogs& m_dialogs;
    LinkLabel* m_Label1 = nullptr;
    controls::DMSXpButton* m_cmdTutup = nullptr;
};

} // namespace trelin::auxwindows
