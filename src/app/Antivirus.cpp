#include "app/Antivirus.h"

#include "controls/Addresses.h"
#include "controls/DMSXpButton.h"
#include "controls/DisplayText.h"
#include "engine/Captions.h"
#include "platform/Paths.h"
#include "windows/frmAbout.h"
#include "windows/frmExtTool.h"
#include "windows/frmSignature.h"
#include "windows/frmTempDb.h"
#include "windows/frmUpdate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

namespace trelin::app {

using controls::displayText;

std::size_t controlIndex(engine::Control control) {
    return static_cast<std::size_t>(control);
}

void endProgramAtOnce() {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

namespace {

bool isButton(engine::Control control) {
    using engine::Control;
    return control == Control::cmdScan || control == Control::cmdHapus ||
           control == Control::cmdKarantina || control == Control::cmdMenu;
}

} // namespace

Antivirus::Antivirus(Services services)
    : m_services(std::move(services)),
      m_databasePath(platform::withTrailingSeparator(m_services.programFolder) + DatabaseFileName),
      m_database(m_services.files, m_databasePath), m_processes(m_services.processes) {
    for (std::size_t i = 0; i < m_captions.size(); ++i) {
        m_captions[i] = engine::initialCaption(static_cast<engine::Control>(i));
    }
    m_engine = std::make_unique<engine::ScanEngine>(*this, m_services.files, m_database,
                                                    m_processes, m_services.quarantineFolder);
    m_actions = std::make_unique<response::ResultListActions>(*this, m_services.files, m_processes,
                                                              m_services.quarantineFolder);
    buildLayout();
}

Antivirus::~Antivirus() = default;

std::string Antivirus::caption(engine::Control control) const {
    return m_captions[controlIndex(control)];
}

void Antivirus::setCaption(engine::Control control, std::string_view text) {
    auto& held = m_captions[controlIndex(control)];
    if (held == text) {
        return;
    }
    held.assign(text);
    if (isButton(control)) {
        static_cast<controls::DMSXpButton*>(widgetOf(control))->setCaption(displayText(text));
        return;
    }
    m_stale[controlIndex(control)] = true;
    if (!m_engine->scanRunning()) {
        showCaptions();
    }
}

void Antivirus::showCaptions() {
    for (std::size_t i = 0; i < m_stale.size(); ++i) {
        if (!m_stale[i]) {
            continue;
        }
        m_stale[i] = false;
        if (auto* label = qobject_cast<QLabel*>(m_widgets[i])) {
            label->setText(displayText(m_captions[i]));
        }
    }
    if (m_ProgressBar1->value() != m_progress) {
        m_ProgressBar1->setValue(m_progress);
    }
    m_sinceShown.restart();
}

void Antivirus::setEnabled(engine::Control control, bool enabled) {
    if (QWidget* widget = widgetOf(control)) {
        widget->setEnabled(enabled);
    }
}

QWidget* Antivirus::widgetOf(engine::Control control) const {
    return m_widgets[controlIndex(control)];
}

void Antivirus::clearRows() {
    m_rows.clear();
    m_ListView1->clear();
}

void Antivirus::appendRow(engine::DetectionRow row) {
    auto* item = new QTreeWidgetItem(m_ListView1);
    item->setText(0, displayText(row.virusName));
    item->setText(1, displayText(row.path));
    item->setText(2, QString::number(row.size));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(3, displayText(row.remark));
    m_rows.append(std::move(row));
}

bool Antivirus::removeRow(std::size_t position) {
    if (!m_rows.removeAt(position)) {
        return false;
    }
    delete m_ListView1->takeTopLevelItem(static_cast<int>(position - 1));
    return true;
}

void Antivirus::setProgress(int value) {
    m_progress = value;
    if (!m_engine->scanRunning()) {
        showCaptions();
    }
}

void Antivirus::setTimerEnabled(engine::Timer timer, bool enabled) {
    QTimer* which = timer == engine::Timer::Timer1 ? m_Timer1 : m_Timer2;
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
    if (m_engine->scanRunning() && m_sinceEvents.isValid() &&
        m_sinceEvents.nsecsElapsed() < EventPollNs) {
        return;
    }
    m_sinceEvents.restart();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Antivirus::beep() {
    QApplication::beep();
}

std::optional<std::string> Antivirus::chooseFolder(std::string_view prompt) {
    const auto chosen = m_services.dialogs.chooseFolder(this, displayText(prompt));
    if (!chosen) {
        return std::nullopt;
    }
    const std::string bytes = QFile::encodeName(*chosen).toStdString();
    // Without links, so the walk's paths compare equal to the executables of running programs.
    return m_services.files.canonicalFolder(bytes).value_or(bytes);
}

void Antivirus::adoptAuxiliaryWindow(QWidget* window) {
    m_auxiliaryWindows.emplace_back(window);
}

void Antivirus::onFocusWindowChanged(QWindow* focused) {
    // The keyboard focus tells where the user is: in one of the program's own windows, in this
    // one, in a message box or dialog, or in another application (no focus window at all). A
    // tool window in front of this one never makes it inactive, so activation events cannot
    // tell.
    if (focused == nullptr) {
        m_returnPending = false;
        return;
    }
    if (focused != windowHandle()) {
        m_returnPending = isAuxiliaryWindow(focused);
        return;
    }
    if (m_returnPending) {
        m_returnPending = false;
        QTimer::singleShot(0, this, [this] { runActivationSteps(); });
    }
}

bool Antivirus::isAuxiliaryWindow(const QWindow* window) const {
    for (const auto& auxiliary : m_auxiliaryWindows) {
        if (auxiliary != nullptr && auxiliary->windowHandle() == window) {
            return true;
        }
    }
    return false;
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

bool Antivirus::databaseIsUsable() const {
    // A hidden file, or anything but a plain file, counts as missing; so does a database that
    // exists but cannot be read, which would make every scan look clean.
    const auto info = m_services.files.pathInfo(m_databasePath);
    return info && info->kind == platform::EntryKind::RegularFile && !info->hidden &&
           m_services.files.openRegularFile(m_databasePath, platform::LinkPolicy::Refuse) !=
               nullptr;
}

void Antivirus::runActivationSteps() {
    const auto today = m_services.clock.today();
    if (today.year > 2011 || (today.year == 2011 && today.month >= 11)) {
        m_services.dialogs.message(this, QMessageBox::Warning, QStringLiteral("Peringatan"),
                                   QStringLiteral("ANTIVIRUS TRELIN BUATAN ANAK INDONESIA.\r\n"
                                                  "download yang baru dari ") +
                                       QString::fromLatin1(DownloadPageAddress),
                                   QMessageBox::Ok);
    }
    if (!databaseIsUsable()) {
        m_services.dialogs.message(this, QMessageBox::NoIcon, QStringLiteral("Trelin Project"),
                                   QStringLiteral("Maaf...\r\nFile ''") +
                                       displayText(m_services.programFolder) +
                                       QChar(platform::PathSeparator) +
                                       QString::fromLatin1(DatabaseFileName) + QStringLiteral("''"),
                                   QMessageBox::Ok);
        m_services.endProgram();
        return;
    }
    setCaption(engine::Control::status, StartStatus);
    m_processes.SnapshotProcesses();
}

template <class Window, class Make>
void Antivirus::showSingle(std::unique_ptr<Window>& slot, Make make) {
    if (!slot) {
        slot = make();
        adoptAuxiliaryWindow(slot.get());
    }
    slot->showAndRaise();
}

void Antivirus::showTemporaryDatabase() {
    showSingle(m_frmTempDb, [this] {
        return std::make_unique<windows::frmTempDb>(this, m_services.files, m_database,
                                                    m_services.dialogs);
    });
}

void Antivirus::showExternalTool() {
    showSingle(m_frmExtTool, [this] {
        return std::make_unique<windows::frmExtTool>(this, m_services.shell, m_services.files,
                                                     m_services.programFolder, m_services.dialogs);
    });
}

void Antivirus::showSignatureList() {
    showSingle(m_frmSignature, [this] {
        return std::make_unique<windows::frmSignature>(this, m_services.files, m_databasePath);
    });
}

void Antivirus::showAbout() {
    showSingle(m_frmAbout,
               [this] { return std::make_unique<windows::frmAbout>(this, m_services.shell); });
}

void Antivirus::showUpdateReminder() {
    showSingle(m_frmUpdate,
               [this] { return std::make_unique<windows::frmUpdate>(this, m_services.shell); });
}

bool Antivirus::exitSteps() {
    if (caption(engine::Control::cmdScan) == engine::StopCaption) {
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
