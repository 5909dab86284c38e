#pragma once

#include "auxwindows/ScriptRunner.h"
#include "controls/UserDialogs.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/ProcessService.h"
#include "platform/Shell.h"
#include "session/ScanSession.h"
#include "view/AntivirusView.h"
#include "view/CaptionStore.h"
#include "view/DetectionRows.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <array>
#include <functional>
#include <memory>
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

namespace trelin::auxwindows {
class AboutWindow;
class RecoveryToolWindow;
class QuarantineWindow;
class SignatureListWindow;
class InspectFileWindow;
class UpdateReminderWindow;
} // namespace trelin::auxwindows

namespace trelin::app {

// Ends the process at once, as the exit steps want: no window closes, no scan goes on.
[[noreturn]] void endProgramAtOnce();
inline constexpr const char* StartStatus = "Trelin Antivirus 2011";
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
        // Where the database and the recovery script are looked for, first to last
        // (platform::dataFolders); never empty.
        std::vector<std::string> dataFolders;
        std::string quarantineFolder;
        // Ends the program at once: nothing else runs after it, a scan in progress included.
        std::function<void()> endProgram;
    };

    explicit Antivirus(Services services);
    ~Antivirus() override;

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

    // A window of the program whose closing brings the user back here: coming back from it
    // runs the activation steps. It comes back when the window closes or is hidden, or when
    // the user clicks into this window while it stays open beside it (the update reminder).
    void adoptAuxiliaryWindow(QWidget* window);

    // The checks run at the first show and at every return from another window of the
    // program: the outdated-release notice, the database check (which ends the program
    // without a readable database), the start status and a fresh process table.
    void runActivationSteps();

    // The exit steps of Keluar and the close request; false when the user chose to stay.
    bool exitSteps();

    // The windows of the menu and of the Update button: one of each, made when first asked
    // for, brought to the front when asked for again.
    void showTemporaryDatabase();
    void showExternalTool();
    void showSignatureList();
    void showAbout();
    void showQuarantine();
    void showUpdateReminder();

    const std::string& databasePath() const { return m_session.databasePath(); }
    // The first data folder that holds the recovery script; the first one when none does.
    std::string recoveryToolFolder() const;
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The folder dialog: the chosen folder, without links; nothing when it is cancelled.
    std::optional<std::string> chooseFolder();
    // The press of the Scan button: Stop while a scan runs, else a folder from the dialog to scan.
    void scanPressed();
    void onFocusWindowChanged(QWindow* focused);
    // Whether the window belongs to an adopted window that is still open.
    bool isOpenAuxiliaryWindow(const QWindow* window) const;
    // The user came back here: once the closing is done, this window takes the keyboard and the
    // activation steps run, once however many windows closed together.
    void scheduleReturn();
    void returnHere();
    void buildLayout();
    void placeCentred();
    QLabel* addLabel(const char* name, const QRect& place, const QString& text, const QFont& font,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
    controls::PushButton* addButton(const char* name, int top, const QString& caption,
                                    const QString& toolTip);
    QWidget* widgetOf(view::Control control) const;
    // Whether the database serves a scan; a damaged one does, after a message that says what is
    // wrong with it.
    bool databaseIsUsable();
    // Shows the one window of its kind, making it on first use.
    template <class Window, class Make> void showSingle(std::unique_ptr<Window>& slot, Make make);
    // Brings the labels and the progress bar up to the captions the engine wrote.
    void showCaptions();
    // The status as its label shows it, shortened to the label's width.
    QString fittedStatus(const QLabel& status, const QString& text) const;
    // The status label's tooltip: the outcome whole when the label shortens it, and the
    // entries the scan could not read.
    void showStatusTip();

    Services m_services;
    auxwindows::ProcessScriptRunner m_scripts{m_services.shell};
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

    std::unique_ptr<auxwindows::InspectFileWindow> m_inspectFileWindow;
    std::unique_ptr<auxwindows::RecoveryToolWindow> m_recoveryToolWindow;
    std::unique_ptr<auxwindows::SignatureListWindow> m_signatureListWindow;
    std::unique_ptr<auxwindows::AboutWindow> m_aboutWindow;
    std::unique_ptr<auxwindows::QuarantineWindow> m_quarantineWindow;
    std::unique_ptr<auxwindows::UpdateReminderWindow> m_updateReminderWindow;
    std::vector<QPointer<QWidget>> m_auxiliaryWindows;
    QPointer<QWindow> m_lastFocusWindow;
    // The control that had the keyboard before a window took the user away; it has it again on
    // return (a disabled window forgets its focus).
    QPointer<QWidget> m_focusBeforeAway;
    bool m_firstShowDone = false;
    bool m_returnScheduled = false;
};

} // namespace trelin::app
