#include "app/Antivirus.h"

#include "auxwindows/AboutWindow.h"
#include "auxwindows/InspectFileWindow.h"
#include "auxwindows/QuarantineWindow.h"
#include "auxwindows/RecoveryToolWindow.h"
#include "auxwindows/SignatureListWindow.h"
#include "auxwindows/UpdateReminderWindow.h"
#include "controls/DisplayText.h"
#include "controls/FittedText.h"
#include "controls/PushButton.h"
#include "platform/Paths.h"
#include "view/Captions.h"
#include "view/ReportLines.h"
#include "view/WebAddresses.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

namespace trelin::app {

using controls::displayText;

void endProgramAtOnce() {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

namespace {

bool isButton(view::Control control) {
    using view::Control;
    return control == Control::ScanButton || control == Control::DeleteButton ||
           control == Control::QuarantineButton || control == Control::MenuButton;
}

// The other places a missing database was looked for, one line each.
QString alsoSearchedLines(const std::vector<std::string>& places) {
    QString lines;
    for (const auto& place : places) {
        lines += QStringLiteral("\r\nJuga dicari: ''") + displayText(place) + QStringLiteral("''");
    }
    return lines;
}

} // namespace

Antivirus::Antivirus(Services services)
    : m_services(std::move(services)),
      m_session(*this,
                {m_services.files, m_services.processes,
                 signatures::DatabaseLocation::inFirstOf(m_services.files, m_services.dataFolders),
                 m_services.quarantineFolder}) {
    buildLayout();
}

Antivirus::~Antivirus() {
    // The windows below close as they are destroyed; this one no longer hears of it.
    disconnect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
               &Antivirus::onFocusWindowChanged);
    for (const auto& auxiliary : m_auxiliaryWindows) {
        if (auxiliary != nullptr) {
            auxiliary->removeEventFilter(this);
        }
    }
}

std::string Antivirus::caption(view::Control control) const {
    return m_captions.get(control);
}

void Antivirus::setCaption(view::Control control, std::string_view text) {
    if (!m_captions.set(control, text)) {
        return;
    }
    if (isButton(control)) {
        static_cast<controls::PushButton*>(widgetOf(control))->setCaption(displayText(text));
        return;
    }
    m_stale[view::CaptionStore::indexOf(control)] = true;
    if (!m_session.scanRunning()) {
        showCaptions();
    }
}

void Antivirus::showCaptions() {
    const bool statusChanged = m_stale[view::CaptionStore::indexOf(view::Control::Status)];
    for (std::size_t i = 0; i < m_stale.size(); ++i) {
        if (!m_stale[i]) {
            continue;
        }
        m_stale[i] = false;
        if (auto* label = qobject_cast<QLabel*>(m_widgets[i])) {
            const auto control = static_cast<view::Control>(i);
            const QString text = displayText(m_captions.get(control));
            label->setText(control == view::Control::Status ? fittedStatus(*label, text) : text);
        }
    }
    if (m_progressBar->value() != m_progress) {
        m_progressBar->setValue(m_progress);
    }
    if (statusChanged || m_unreadableShown != m_unreadable.size()) {
        showStatusTip();
    }
    m_sinceShown.restart();
}

void Antivirus::clearUnreadable() {
    m_unreadable.clear();
    if (!m_session.scanRunning()) {
        showCaptions();
    }
}

void Antivirus::noteUnreadable(view::UnreadableEntry entry) {
    m_unreadable.push_back(std::move(entry));
}

QString Antivirus::fittedStatus(const QLabel& status, const QString& text) const {
    // An outcome ends with its counts ("2 gagal."): a long quarantine path gives way to them.
    const QString quarantine =
        displayText(platform::withTrailingSeparator(m_services.quarantineFolder));
    return controls::fittedText(text, quarantine, status.fontMetrics(),
                                status.contentsRect().width(),
                                QLatin1Char(platform::PathSeparator));
}

void Antivirus::showStatusTip() {
    m_unreadableShown = m_unreadable.size();
    auto* status = static_cast<QLabel*>(widgetOf(view::Control::Status));
    QStringList lines;
    // The label shortens a long outcome to its width: the tooltip has it whole.
    const QString whole = displayText(m_captions.get(view::Control::Status));
    if (status->text() != whole) {
        lines << whole;
    }
    if (!m_unreadable.empty()) {
        lines << QStringLiteral("Tidak dapat dibaca:");
        const std::size_t listed = std::min(m_unreadable.size(), UnreadableListed);
        for (std::size_t i = 0; i < listed; ++i) {
            lines << displayText(view::escapedPath(m_unreadable[i].path)) + QStringLiteral(" (") +
                         displayText(m_unreadable[i].reason) + QLatin1Char(')');
        }
        if (listed < m_unreadable.size()) {
            lines << QStringLiteral("... dan %1 lainnya").arg(m_unreadable.size() - listed);
        }
    }
    status->setToolTip(lines.join(QLatin1Char('\n')));
}

void Antivirus::setEnabled(view::Control control, bool enabled) {
    if (QWidget* widget = widgetOf(control)) {
        widget->setEnabled(enabled);
    }
}

QWidget* Antivirus::widgetOf(view::Control control) const {
    return m_widgets[view::CaptionStore::indexOf(control)];
}

void Antivirus::clearRows() {
    m_rows.clear();
    m_resultList->clear();
}

void Antivirus::appendRow(view::DetectionRow row) {
    auto* item = new QTreeWidgetItem(m_resultList);
    item->setText(0, displayText(row.virusName));
    const QString path = displayText(row.path);
    item->setText(1, path);
    const QString pathTip = controls::literalToolTip(path);
    for (int column = 0; column < m_resultList->columnCount(); ++column) {
        item->setToolTip(column, pathTip);
    }
    item->setText(2, QString::number(row.size));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(3, displayText(row.remark));
    m_rows.append(std::move(row));
}

bool Antivirus::removeRow(std::size_t position) {
    if (!m_rows.removeAt(position)) {
        return false;
    }
    delete m_resultList->takeTopLevelItem(static_cast<int>(position - 1));
    return true;
}

void Antivirus::setProgress(int value) {
    m_progress = value;
    if (!m_session.scanRunning()) {
        showCaptions();
    }
}

void Antivirus::setTimerEnabled(view::Timer timer, bool enabled) {
    QTimer* which = timer == view::Timer::ElapsedClock ? m_elapsedClockTimer : m_bannerTimer;
    if (enabled && !which->isActive()) {
        which->start();
    } else if (!enabled) {
        which->stop();
    }
}

void Antivirus::yield() {
    // During a scan the labels and the bar show the engine's values as often as a screen can
    // show them, not once per file: a repaint costs more than examining a small file.
    if (m_sinceShown.hasExpired(DisplayRefreshMs)) {
        showCaptions();
    }
    if (m_session.scanRunning() && m_sinceEvents.isValid() &&
        m_sinceEvents.nsecsElapsed() < EventPollNs) {
        return;
    }
    m_sinceEvents.restart();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Antivirus::beep() {
    QApplication::beep();
}

std::optional<std::string> Antivirus::chooseFolder() {
    const auto chosen =
        m_services.dialogs.chooseFolder(this, QStringLiteral("Pilih lokasi yang akan di periksa."));
    // The keyboard comes back here at once (Stop), with or without a window manager.
    activateWindow();
    if (!chosen) {
        return std::nullopt;
    }
    const std::string bytes = controls::pathFromText(*chosen);
    // Without links, so the walk's paths compare equal to the executables of running programs.
    return m_services.files.canonicalFolder(bytes).value_or(bytes);
}

void Antivirus::scanPressed() {
    if (m_session.scanRunning()) {
        m_session.requestStop(); // nothing while a stopped scan still unwinds
        return;
    }
    if (const auto folder = chooseFolder()) {
        m_session.scan(*folder);
    }
}

void Antivirus::adoptAuxiliaryWindow(QWidget* window) {
    m_auxiliaryWindows.emplace_back(window);
    window->installEventFilter(this);
}

bool Antivirus::eventFilter(QObject* watched, QEvent* event) {
    // Closing or hiding one of the program's windows brings the user back, whatever the window
    // manager (if any) does with the focus. A minimised window (a spontaneous hide) does not.
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        for (const auto& auxiliary : m_auxiliaryWindows) {
            if (auxiliary == watched) {
                scheduleReturn();
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Antivirus::onFocusWindowChanged(QWindow* focused) {
    // A window that leaves this one usable (the update reminder) may stay open while the user
    // clicks back in here: that is a return too. A click on this window while another one
    // disables it is not, though Qt may give it the focus.
    const QPointer<QWindow> previous = m_lastFocusWindow;
    m_lastFocusWindow = focused;
    if (focused != nullptr && focused == windowHandle() && isEnabled() &&
        isOpenAuxiliaryWindow(previous)) {
        scheduleReturn();
    }
}

bool Antivirus::isOpenAuxiliaryWindow(const QWindow* window) const {
    if (window == nullptr) {
        return false;
    }
    for (const auto& auxiliary : m_auxiliaryWindows) {
        if (auxiliary != nullptr && auxiliary->isVisible() && auxiliary->windowHandle() == window) {
            return true;
        }
    }
    return false;
}

void Antivirus::scheduleReturn() {
    if (m_returnScheduled) {
        return;
    }
    m_returnScheduled = true;
    QTimer::singleShot(0, this, [this] { returnHere(); });
}

void Antivirus::returnHere() {
    m_returnScheduled = false;
    // Another window of the program may still hold the user, disabling this one.
    if (!isVisible() || !isEnabled()) {
        return;
    }
    QWidget* control = m_focusBeforeAway;
    if (control == nullptr || !control->isVisible() || !control->isEnabled()) {
        control = m_scanButton;
    }
    activateWindow();
    control->setFocus(Qt::ActiveWindowFocusReason);
    runActivationSteps();
}

void Antivirus::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        placeCentred();
        activateWindow();
        QTimer::singleShot(0, this, [this] { runActivationSteps(); });
    }
}

bool Antivirus::databaseIsUsable() {
    const auto problem = m_session.checkDatabase();
    if (problem != signatures::DatabaseProblem::Damaged) {
        return problem == signatures::DatabaseProblem::None;
    }
    // A damaged database still serves the entries it reaches, but the user must know that the
    // rest cannot be checked: every time, since a scan may follow.
    const auto fault = m_session.databaseFault();
    m_services.dialogs.message(
        this, QMessageBox::Warning, QStringLiteral("Trelin Project"),
        QStringLiteral("Database signature ''") + displayText(view::escapedPath(databasePath())) +
            QStringLiteral("'' ") + displayText(fault.what) +
            (fault.detail.empty() ? QString() : QStringLiteral(": ") + displayText(fault.detail)) +
            QStringLiteral(".\r\nPemeriksaan dengan CRC tidak akan berjalan lengkap sampai "
                           "database diganti."),
        QMessageBox::Ok);
    return true;
}

void Antivirus::runActivationSteps() {
    const auto today = m_services.clock.today();
    if (today.year > 2011 || (today.year == 2011 && today.month >= 11)) {
        m_services.dialogs.message(this, QMessageBox::Warning, QStringLiteral("Peringatan"),
                                   QStringLiteral("ANTIVIRUS TRELIN BUATAN ANAK INDONESIA.\r\n"
                                                  "download yang baru dari ") +
                                       QString::fromLatin1(view::DownloadPageAddress),
                                   QMessageBox::Ok);
    }
    if (!databaseIsUsable()) {
        m_services.dialogs.message(this, QMessageBox::NoIcon, QStringLiteral("Trelin Project"),
                                   QStringLiteral("Maaf...\r\nFile ''") +
                                       displayText(databasePath()) + QStringLiteral("''") +
                                       alsoSearchedLines(m_session.databaseAlsoSearched()),
                                   QMessageBox::Ok);
        m_services.endProgram();
        return;
    }
    setCaption(view::Control::Status, StartStatus);
    processTable().SnapshotProcesses();
    // A message box above took the keyboard, and without a window manager nothing hands it
    // back when the box closes.
    if (isVisible() && isEnabled()) {
        activateWindow();
    }
}

template <class Window, class Make>
void Antivirus::showSingle(std::unique_ptr<Window>& slot, Make make) {
    if (!slot) {
        slot = make();
        adoptAuxiliaryWindow(slot.get());
    }
    if (isEnabled() && focusWidget() != nullptr) {
        m_focusBeforeAway = focusWidget();
    }
    slot->showAndRaise();
}

void Antivirus::showTemporaryDatabase() {
    showSingle(m_inspectFileWindow, [this] {
        return std::make_unique<auxwindows::InspectFileWindow>(this, m_services.files, database(),
                                                               m_services.dialogs);
    });
}

std::string Antivirus::recoveryToolFolder() const {
    for (const auto& folder : m_services.dataFolders) {
        if (m_services.files.pathInfo(platform::withTrailingSeparator(folder) +
                                      auxwindows::RecoveryScriptName)) {
            return folder;
        }
    }
    return m_services.dataFolders.front();
}

void Antivirus::showExternalTool() {
    showSingle(m_recoveryToolWindow, [this] {
        return std::make_unique<auxwindows::RecoveryToolWindow>(
            this, m_scripts, m_services.files, recoveryToolFolder(), m_services.dialogs);
    });
}

void Antivirus::showSignatureList() {
    showSingle(m_signatureListWindow, [this] {
        return std::make_unique<auxwindows::SignatureListWindow>(this, m_services.files,
                                                                 databasePath());
    });
}

void Antivirus::showAbout() {
    showSingle(m_aboutWindow, [this] {
        return std::make_unique<auxwindows::AboutWindow>(this, m_services.shell);
    });
}

void Antivirus::showQuarantine() {
    showSingle(m_quarantineWindow, [this] {
        return std::make_unique<auxwindows::QuarantineWindow>(
            this, m_services.files, m_session.quarantineFolder(), m_services.dialogs);
    });
}

void Antivirus::showUpdateReminder() {
    showSingle(m_updateReminderWindow, [this] {
        return std::make_unique<auxwindows::UpdateReminderWindow>(this, m_services.shell);
    });
}

bool Antivirus::exitSteps() {
    if (caption(view::Control::ScanButton) == view::StopCaption) {
        const auto answer = m_services.dialogs.message(
            this, QMessageBox::Question, QStringLiteral("Anda Yakin?"),
            QStringLiteral("Anda yakin akan keluar saat pemeriksaan file sedang berlangsung?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            return false;
        }
    }
    m_services.endProgram();
    return true;
}

void Antivirus::closeEvent(QCloseEvent* event) {
    if (exitSteps()) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace trelin::app
