#pragma once

#include "controls/UserDialogs.h"
#include "engine/AntivirusView.h"
#include "engine/DetectionRows.h"
#include "engine/ScanEngine.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/ProcessService.h"
#include "platform/Shell.h"
#include "response/ProcessTable.h"
#include "response/Tindakan.h"
#include "signatures/SignatureDatabase.h"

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
class DMSXpButton;
}

namespace trelin::windows {
class frmAbout;
class frmExtTool;
class frmSignature;
class frmTempDb;
class frmUpdate;
} // namespace trelin::windows

namespace trelin::app {

inline constexpr const char* DatabaseFileName = "Trelin.db";

std::size_t controlIndex(engine::Control control);

// Ends the process at once, as the exit steps want: no window closes, no scan goes on.
[[noreturn]] void endProgramAtOnce();
inline constexpr const char* StartStatus = "Trelin Antivirus 2011";
// How often a running scan brings the labels and the bar on screen: about a screen refresh.
inline constexpr qint64 DisplayRefreshMs = 30;
// How often a yield during a scan takes the pending events. Each look costs a few system calls,
// more than examining a small file; a click on Stop is still taken within milliseconds.
inline constexpr qint64 EventPollNs = 2'000'000;

// The main window: the result list, the counters, the progress and the buttons, and the view
// through which the scan engine reads and changes them. Every time the user comes back to it
// from another window of the program it runs its activation steps; closing it asks for
// confirmation only while a scan runs.
class Antivirus final : public QWidget, public engine::AntivirusView {
    Q_OBJECT

public:
    struct Services {
        platform::FileSystem& files;
        platform::ProcessService& processes;
        platform::Clock& clock;
        controls::UserDialogs& dialogs;
        platform::Shell& shell;
        std::string programFolder;
        std::string quarantineFolder;
        // Ends the program at once: nothing else runs after it, a scan in progress included.
        std::function<void()> endProgram;
    };

    explicit Antivirus(Services services);
    ~Antivirus() override;

    // engine::AntivirusView
    std::string caption(engine::Control control) const override;
    void setCaption(engine::Control control, std::string_view text) override;
    void setEnabled(engine::Control control, bool enabled) override;
    void clearRows() override;
    void appendRow(engine::DetectionRow row) override;
    std::size_t rowCount() const override { return m_rows.size(); }
    std::optional<std::string_view> rowPath(std::size_t position) const override {
        return m_rows.pathAt(position);
    }
    bool removeRow(std::size_t position) override;
    void setProgress(int value) override;
    void setTimerEnabled(engine::Timer timer, bool enabled) override;
    void yield() override;
    void beep() override;
    std::optional<std::string> chooseFolder(std::string_view prompt) override;

    // A window of the program whose closing brings the user back here: coming back from it
    // runs the activation steps.
    void adoptAuxiliaryWindow(QWidget* window);

    // The checks run at the first show and at every return from another window of the
    // program: the outdated-release notice, the database check (which ends the program
    // without a readable database), the start status and a fresh process table.
    void runActivationSteps();

    // The exit steps of cmdKeluar and the close request; false when the user chose to stay.
    bool exitSteps();

    // The windows of the menu and of the Update button: one of each, made when first asked
    // for, brought to the front when asked for again.
    void showTemporaryDatabase();
    void showExternalTool();
    void showSignatureList();
    void showAbout();
    void showUpdateReminder();

    const std::string& databasePath() const { return m_databasePath; }
    engine::ScanEngine& scanEngine() { return *m_engine; }
    signatures::SignatureDatabase& database() { return m_database; }
    response::ProcessTable& processTable() { return m_processes; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onFocusWindowChanged(QWindow* focused);
    bool isAuxiliaryWindow(const QWindow* window) const;
    void buildLayout();
    void placeCentred();
    QLabel* addLabel(const char* name, const QRect& place, const QString& text, const QFont& font,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
    controls::DMSXpButton* addButton(const char* name, int top, const QString& caption,
                                     const QString& toolTip);
    QWidget* widgetOf(engine::Control control) const;
    bool databaseIsUsable() const;
    // Shows the one window of its kind, making it on first use.
    template <class Window, class Make> void showSingle(std::unique_ptr<Window>& slot, Make make);
    // Brings the labels and the progress bar up to the captions the engine wrote.
    void showCaptions();

    Services m_services;
    std::string m_databasePath;
    signatures::SignatureDatabase m_database;
    response::ProcessTable m_processes;
    std::unique_ptr<engine::ScanEngine> m_engine;
    std::unique_ptr<response::ResultListActions> m_actions;

    std::array<std::string, engine::ControlCount> m_captions;
    std::array<QWidget*, engine::ControlCount> m_widgets{};
    engine::DetectionRows m_rows;
    std::array<bool, engine::ControlCount> m_stale{}; // written, not yet on screen
    int m_progress = 0;
    QElapsedTimer m_sinceShown;
    QElapsedTimer m_sinceEvents;

    QTreeWidget* m_ListView1 = nullptr;
    QProgressBar* m_ProgressBar1 = nullptr;
    controls::DMSXpButton* m_cmdScan = nullptr;
    controls::DMSXpButton* m_cmdKeluar = nullptr;
    controls::DMSXpButton* m_cmdMenu = nullptr;
    controls::DMSXpButton* m_cmdUpdate = nullptr;
    QTimer* m_Timer1 = nullptr;
    QTimer* m_Timer2 = nullptr;
    QMenu* m_mnu = nullptr;

    std::unique_ptr<windows::frmTempDb> m_frmTempDb;
    std::unique_ptr<windows::frmExtTool> m_frmExtTool;
    std::unique_ptr<windows::frmSignature> m_frmSignature;
    std::unique_ptr<windows::frmAbout> m_frmAbout;
    std::unique_ptr<windows::frmUpdate> m_frmUpdate;
    std::vector<QPointer<QWidget>> m_auxiliaryWindows;
    bool m_firstShowDone = false;
    bool m_returnPending = false; // the user was last in one of the program's own windows
};

} // namespace trelin::app
