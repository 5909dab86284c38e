// The windows the main window opens: one of each, made when first asked for, and the hide of
// any of them reported back to the main window.
#pragma once

#include "auxwindows/ScriptRunner.h"
#include "controls/UserDialogs.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"
#include "session/ScanSession.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWindow;

namespace trelin::auxwindows {
class AboutWindow;
class HistoryWindow;
class RecoveryToolWindow;
class QuarantineWindow;
class SignatureListWindow;
class InspectFileWindow;
class UpdateReminderWindow;
} // namespace trelin::auxwindows

namespace trelin::app {

// The auxiliary windows of one main window, the owner of each. Every window the main window
// adopts (its own ones and any other it is given) is watched: closing or hiding one is reported,
// so that the main window can take the user back.
class AuxiliaryWindows final : public QObject {
    Q_OBJECT

public:
    struct Services {
        platform::FileSystem& files;
        controls::UserDialogs& dialogs;
        platform::Shell& shell;
        session::ScanSession& session;
        // Where the recovery script is looked for, first to last; never empty.
        const std::vector<std::string>& dataFolders;
        // The user's signature folder, where an update installs a database.
        const std::string& userDataFolder;
    };

    // What the main window hears of the user's moves to and from these windows.
    struct Listener {
        // One of its own windows is about to be shown or raised and take the user away.
        std::function<void()> leaving;
        // An adopted window closed or was hidden by the program (a minimised one was not).
        std::function<void()> closed;
    };

    AuxiliaryWindows(QWidget& mainWindow, Services services, Listener listener);
    ~AuxiliaryWindows() override;

    // A window of the program whose closing brings the user back to the main window.
    void adopt(QWidget* window);

    // Whether the window belongs to an adopted window that is still open.
    bool isOpen(const QWindow* window) const;

    // The windows of the menu and of the Update button, brought to the front when asked for
    // again.
    void showTemporaryDatabase();
    void showExternalTool();
    void showSignatureList();
    void showAbout();
    void showQuarantine();
    void showHistory();
    void showUpdateReminder();

    // The first data folder that holds the recovery script; the first one when none does.
    std::string recoveryToolFolder() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the one window of its kind, making it on first use.
    template <class Window, class Make> void showSingle(std::unique_ptr<Window>& slot, Make make);

    QWidget& m_mainWindow;
    Services m_services;
    Listener m_listener;
    auxwindows::ProcessScriptRunner m_scripts{m_services.shell};
    std::unique_ptr<auxwindows::InspectFileWindow> m_inspectFileWindow;
    std::unique_ptr<auxwindows::RecoveryToolWindow> m_recoveryToolWindow;
    std::unique_ptr<auxwindows::SignatureListWindow> m_signatureListWindow;
    std::unique_ptr<auxwindows::AboutWindow> m_aboutWindow;
    std::unique_ptr<auxwindows::QuarantineWindow> m_quarantineWindow;
    std::unique_ptr<auxwindows::HistoryWindow> m_historyWindow;
    std::unique_ptr<auxwindows::UpdateReminderWindow> m_updateReminderWindow;
    std::vector<QPointer<QWidget>> m_adopted;
};

} // namespace trelin::app
