// The main window as the scan's view: its captions, rows, progress and timers brought on
// screen, the Scan button, and its first show and close. The controls are made in
// AntivirusLayout.cpp.

#include "app/Antivirus.h"

#include "controls/DisplayText.h"
#include "controls/FittedText.h"
#include "controls/PushButton.h"
#include "platform/Paths.h"
#include "session/ActionMessages.h"
#include "session/RecordMessages.h"
#include "session/ScanMessages.h"
#include "view/ReportLines.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>

namespace trelin::app {

using controls::displayText;

namespace {

bool isButton(view::Control control) {
    using view::Control;
    return control == Control::ScanButton || control == Control::DeleteButton ||
           control == Control::QuarantineButton || control == Control::MenuButton;
}

} // namespace

Antivirus::Antivirus(Services services)
    : m_services(std::move(services)),
      m_session(*this, {m_services.files, m_services.processes,
                        signatures::DatabaseLocation::chosen(
                            m_services.files, m_services.dataFolders, m_services.userDataFolder),
                        m_services.quarantineFolder, m_services.recordFolder, "trelin"}),
      m_auxiliaryWindows(*this,
                         {m_services.files, m_services.dialogs, m_services.shell, m_session,
                          m_services.dataFolders, m_services.userDataFolder},
                         {[this] { m_return.noteLeaving(); }, [this] { m_return.schedule(); }}),
      m_activationSteps(*this, *this, m_session,
                        {m_services.clock, m_services.dialogs, m_services.endProgram}),
      m_return(*this, m_auxiliaryWindows, m_activationSteps),
      m_endNotice({m_services.notifier, m_services.clock, [this] { return userInProgram(); },
                   [this] { bringBack(); }}) {
    m_session.loadHashLists(signatures::HashListSources::inUserFolder(m_services.userDataFolder));
    buildLayout();
}

void Antivirus::useDigestStore(const std::string& folder) {
    if (const auto warning = m_session.useDigestStore(folder); !warning.empty()) {
        setCaption(view::Control::Status, warning);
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
        m_endNotice.started(); // the time in the folder dialog is not the scan's
        const auto& summary = m_session.scan(*folder);
        tellWhatWasNotKept();
        m_endNotice.ended(session::outcomeNotice(summary));
    }
}

void Antivirus::tellWhatWasNotKept() {
    // A scan without its record, or whose digests the store could not keep, says so after its
    // outcome, in the status line.
    std::string warning =
        session::recordFolderWarning(m_session.recordFolderProblem(), m_session.recordFolder());
    if (warning.empty() && m_session.recordWriteFailed()) {
        warning = session::recordWriteWarning(m_session.recordFolder());
    }
    std::string status = caption(view::Control::Status);
    for (const auto& said : {warning, m_session.digestStoreSaving()}) {
        if (!said.empty()) {
            status += " (" + said + ")";
        }
    }
    setCaption(view::Control::Status, status);
}

void Antivirus::actPressed(response::Action action) {
    m_endNotice.started();
    m_endNotice.ended(session::actionNotice(m_session.act(action)));
}

bool Antivirus::userInProgram() const {
    return isActiveWindow() || m_auxiliaryWindows.isOpen(QGuiApplication::focusWindow());
}

void Antivirus::bringBack() {
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

void Antivirus::scanNamed(const std::vector<std::string>& paths) {
    if (m_session.scanRunning()) {
        return;
    }
    const auto named = namedTargets(m_services.files, paths);
    for (const auto& refused : named.refused) {
        m_services.dialogs.message(
            this, QMessageBox::Warning, QStringLiteral("Trelin Antivirus"),
            controls::notFoundText(displayText(view::escapedPath(refused)), true), QMessageBox::Ok);
    }
    activateWindow(); // the keyboard back here after the messages (Stop)
    if (!named.targets.empty()) {
        scanTargets(named);
    }
}

void Antivirus::scanRemovableDrives() {
    if (m_session.scanRunning()) {
        return;
    }
    std::vector<std::string> mountPoints;
    if (m_services.removableDrives) {
        for (auto& drive : m_services.removableDrives()) {
            mountPoints.push_back(std::move(drive.mountPoint));
        }
    }
    if (mountPoints.empty()) {
        m_services.dialogs.message(
            this, QMessageBox::Information, QStringLiteral("Pindai Flashdisk"),
            QStringLiteral("Tidak ada flashdisk yang terpasang."), QMessageBox::Ok);
        activateWindow();
        return;
    }
    // A drive taken out since it was listed is told as the folder dialog tells a missing folder.
    scanNamed(mountPoints);
}

void Antivirus::scanTargets(const NamedTargets& named) {
    m_sinceEvents.invalidate(); // a scan's first yield always takes the pending events
    m_endNotice.started();
    const auto& summary = m_session.scan(named.targets);
    if (named.targets.size() > 1) {
        setCaption(view::Control::Status, session::targetsText(named.folders, named.files) +
                                              caption(view::Control::Status));
    }
    tellWhatWasNotKept();
    showCaptions(); // the outcome, written as the scan ended
    m_endNotice.ended(session::outcomeNotice(summary));
}

void Antivirus::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        placeCentred();
        activateWindow();
        QTimer::singleShot(0, this, [this] {
            // The folders of the command line wait for the checks: the database among them.
            if (m_activationSteps.run() && !m_pathsAtStart.empty()) {
                scanNamed(std::exchange(m_pathsAtStart, {}));
            }
        });
    }
}

void Antivirus::closeEvent(QCloseEvent* event) {
    if (exitSteps()) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace trelin::app
