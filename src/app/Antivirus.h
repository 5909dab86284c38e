// The main window: the Qt implementation of the scan's view, and the parts it is made of.
#pragma once

#include "app/ActivationSteps.h"
#include "app/AuxiliaryWindows.h"
#include "app/EndNotice.h"
#include "app/NamedTargets.h"
#include "app/Notifier.h"
#include "app/ReturnToWindow.h"
#include "controls/UserDialogs.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/ProcessService.h"
#include "platform/RemovableDrives.h"
#include "platform/Shell.h"
#include "session/ScanSession.h"
#include "view/AntivirusView.h"
#include "view/CaptionStore.h"
#include "view/DetectionRows.h"

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QTreeWidget;

namespace trelin::controls {
class PushButton;
}

namespace trelin::app {

// How often a running scan brings the labels and the bar on screen: about a screen refresh.
inline constexpr qint64 DisplayRefreshMs = 30;
// How often a yield during a scan takes the pending events. Each look costs a few system calls,
// more than examining a small file; a click on Stop is still taken within milliseconds.
inline constexpr qint64 EventPollNs = 2'000'000;
// How many unreadable entries the status label's tooltip names; the rest are counted.
inline constexpr std::size_t UnreadableListed = 20;

// The main window: the result list, the counters, the progress and the buttons, and the view
// through which the scan engine reads and changes them. Every time the user comes back to it
// from another window of the program it runs its activation steps; closing it asks for
// confirmation only while a scan runs.
class Antivirus final : public QWidget, public view::AntivirusView {
    Q_OBJECT

public:
    struct Services {
        platform::FileSystem& files;
        platform::ProcessService& processes;
        platform::Clock& clock;
        controls::UserDialogs& dialogs;
        platform::Shell& shell;
        // The desktop's notices at the end of a long scan or action.
        Notifier& notifier;
        // Where the database and the recovery script are looked for, first to last
        // (platform::dataFolders); never empty.
        std::vector<std::string> dataFolders;
        // The user's own signature folder (platform::userDataFolder), whose newer database
        // serves instead of the shipped one; empty: none.
        std::string userDataFolder;
        std::string quarantineFolder;
        // Ends the program at once: nothing else runs after it, a scan in progress included.
        std::function<void()> endProgram;
        // Where each scan's record goes (history::recordFolder()); empty: none is written.
        std::string recordFolder = {};
        // The removable drives mounted now (systemRemovableDrives); none when not given.
        std::function<std::vector<platform::RemovableDrive>()> removableDrives;
    };

    explicit Antivirus(Services services);
    // From now on scans keep the digests of the files they read in the user's digest store, in
    // `folder` (platform::userCacheFolder()), and read only the files it holds no digest of;
    // what keeps the store from serving is said once, in the status line.
    void useDigestStore(const std::string& folder);

    // view::AntivirusView
    std::string caption(view::Control control) const override;
    void setCaption(view::Control control, std::string_view text) override;
    void setEnabled(view::Control control, bool enabled) override;
    void clearRows() override;
    void appendRow(view::DetectionRow row) override;
    std::size_t rowCount() const override { return m_rows.size(); }
    const view::DetectionRow* row(std::size_t position) const override {
        return m_rows.at(position);
    }
    bool removeRow(std::size_t position) override;
    // Kept in full; the status label's tooltip lists the first of them.
    void clearUnreadable() override;
    void noteUnreadable(view::UnreadableEntry entry) override;
    void setProgress(int value) override;
    void setTimerEnabled(view::Timer timer, bool enabled) override;
    void yield() override;
    void beep() override;

    // The parts' own steps, as the window's: a window of the program whose closing brings the
    // user back here (AuxiliaryWindows, ReturnToWindow), the activation steps and the exit
    // steps (ActivationSteps), and the windows of the menu and of the Update button.
    void adoptAuxiliaryWindow(QWidget* window) { m_auxiliaryWindows.adopt(window); }
    void runActivationSteps() { m_activationSteps.run(); }
    // False when the user chose to stay.
    bool exitSteps() { return m_activationSteps.runExitSteps(); }
    void showTemporaryDatabase() { m_auxiliaryWindows.showTemporaryDatabase(); }
    void showExternalTool() { m_auxiliaryWindows.showExternalTool(); }
    void showSignatureList() { m_auxiliaryWindows.showSignatureList(); }
    void showAbout() { m_auxiliaryWindows.showAbout(); }
    void showQuarantine() { m_auxiliaryWindows.showQuarantine(); }
    void showHistory() { m_auxiliaryWindows.showHistory(); }
    void showUpdateReminder() { m_auxiliaryWindows.showUpdateReminder(); }
    // Menu > Pindai Flashdisk: every mounted removable drive in one scan, or a message that
    // there is none.
    void scanRemovableDrives();
    // The folders and files of the command line, scanned in one scan right after the first
    // activation steps, as if each folder had been chosen in the folder dialog; a path that is
    // neither gets the dialog's message for a folder not found.
    void scanWhenShown(std::vector<std::string> paths) { m_pathsAtStart = std::move(paths); }

    const std::string& databasePath() const { return m_session.databasePath(); }
    std::string recoveryToolFolder() const { return m_auxiliaryWindows.recoveryToolFolder(); }
    session::ScanSession& session() { return m_session; }
    signatures::SignatureDatabase& database() { return m_session.database(); }
    response::ProcessTable& processTable() { return m_session.processTable(); }
    // The result list as the engine wrote it, exact path bytes included.
    const view::DetectionRows& rows() const { return m_rows; }
    // The entries the last scan could not read.
    const std::vector<view::UnreadableEntry>& unreadable() const { return m_unreadable; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The folder dialog: the chosen folder, without links; nothing when it is cancelled.
    std::optional<std::string> chooseFolder();
    // The press of the Scan button: Stop while a scan runs, else a folder from the dialog to scan.
    void scanPressed();
    // The press of Hapus or Karantina.
    void actPressed(response::Action action);
    // Whether the user is in this window or one of the program's windows it opened.
    bool userInProgram() const;
    // The click on a notice: the window comes back in front, with the keyboard.
    void bringBack();
    // Scans the named folders and files in one scan, after a message for each path that is
    // neither; nothing while a scan runs.
    void scanNamed(const std::vector<std::string>& paths);
    // One scan of the targets, its outcome on screen at its end, after how many folders and
    // files it took when it took more than one.
    void scanTargets(const NamedTargets& named);
    // After a scan's outcome in the status line, that its record or its digests could not be
    // kept, if so.
    void tellWhatWasNotKept();
    void buildLayout();
    void placeCentred();
    QLabel* addLabel(const char* name, const QRect& place, const QString& text, const QFont& font,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
    controls::PushButton* addButton(const char* name, int top, const QString& caption,
                                    const QString& toolTip);
    QWidget* widgetOf(view::Control control) const;
    // Brings the labels and the progress bar up to the captions the engine wrote.
    void showCaptions();
    // The status as its label shows it, shortened to the label's width.
    QString fittedStatus(const QLabel& status, const QString& text) const;
    // The status label's tooltip: the outcome whole when the label shortens it, and the
    // entries the scan could not read.
    void showStatusTip();

    Services m_services;
    view::CaptionStore m_captions;
    std::array<QWidget*, view::ControlCount> m_widgets{};
    view::DetectionRows m_rows;
    std::vector<view::UnreadableEntry> m_unreadable;
    std::size_t m_unreadableShown = 0;              // how many the tooltip has taken into account
    std::array<bool, view::ControlCount> m_stale{}; // written, not yet on screen
    int m_progress = 0;
    session::ScanSession m_session; // after the captions and rows it reads through this view
    QElapsedTimer m_sinceShown;
    QElapsedTimer m_sinceEvents;

    QTreeWidget* m_resultList = nullptr;
    QProgressBar* m_progressBar = nullptr;
    controls::PushButton* m_scanButton = nullptr;
    controls::PushButton* m_exitButton = nullptr;
    controls::PushButton* m_menuButton = nullptr;
    controls::PushButton* m_updateButton = nullptr;
    QTimer* m_elapsedClockTimer = nullptr;
    QTimer* m_bannerTimer = nullptr;
    QMenu* m_menu = nullptr;

    // After the session they use. The return goes first as the window is destroyed, and the
    // auxiliary windows close last, unheard.
    AuxiliaryWindows m_auxiliaryWindows;
    ActivationSteps m_activationSteps;
    ReturnToWindow m_return;
    EndNotice m_endNotice;
    bool m_firstShowDone = false;
    std::vector<std::string> m_pathsAtStart;
};

} // namespace trelin::app
