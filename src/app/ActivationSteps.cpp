// The activation steps and the exit steps of the main window, and the program's end.

#include "app/ActivationSteps.h"

#include "controls/DisplayText.h"
#include "view/Captions.h"
#include "view/ReportLines.h"
#include "view/WebAddresses.h"

#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace trelin::app {

using controls::displayText;

void endProgramAtOnce() {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

namespace {

// The other places a missing database was looked for, one line each.
QString alsoSearchedLines(const std::vector<std::string>& places) {
    QString lines;
    for (const auto& place : places) {
        lines += QStringLiteral("\r\nJuga dicari: ''") + displayText(place) + QStringLiteral("''");
    }
    return lines;
}

} // namespace

ActivationSteps::ActivationSteps(QWidget& window, view::AntivirusView& view,
                                 session::ScanSession& session, Services services)
    : m_window(window), m_view(view), m_session(session), m_services(services) {}

bool ActivationSteps::databaseIsUsable() {
    const auto problem = m_session.checkDatabase();
    if (problem == signatures::DatabaseProblem::None) {
        warnOfHashList();
        return true;
    }
    if (problem != signatures::DatabaseProblem::Damaged) {
        return false;
    }
    // A damaged database still serves the entries it reaches, but the user must know that the
    // rest cannot be checked: every time, since a scan may follow.
    const auto fault = m_session.databaseFault();
    m_services.dialogs.message(
        &m_window, QMessageBox::Warning, QStringLiteral("Trelin Project"),
        QStringLiteral("Database signature ''") +
            displayText(view::escapedPath(m_session.databasePath())) + QStringLiteral("'' ") +
            displayText(fault.what) +
            (fault.detail.empty() ? QString() : QStringLiteral(": ") + displayText(fault.detail)) +
            QStringLiteral(".\r\nPemeriksaan dengan CRC tidak akan berjalan lengkap sampai "
                           "database diganti."),
        QMessageBox::Ok);
    warnOfHashList();
    return true;
}

void ActivationSteps::warnOfHashList() {
    // A hash list left out still leaves the scan to the rest, but the user must know which
    // signatures do not count: every time, as for a damaged database.
    const auto fault = m_session.hashListFault();
    if (fault.what.empty()) {
        return;
    }
    m_services.dialogs.message(
        &m_window, QMessageBox::Warning, QStringLiteral("Trelin Project"),
        QStringLiteral("File signature hash ''") + displayText(view::escapedPath(fault.path)) +
            QStringLiteral("'' ") + displayText(fault.what) +
            (fault.detail.empty() ? QString() : QStringLiteral(": ") + displayText(fault.detail)) +
            QStringLiteral(".\r\nFile ini tidak dipakai dalam pemeriksaan sampai diperbaiki."),
        QMessageBox::Ok);
}

bool ActivationSteps::run() {
    const auto today = m_services.clock.today();
    if (today.year > 2011 || (today.year == 2011 && today.month >= 11)) {
        m_services.dialogs.message(&m_window, QMessageBox::Warning, QStringLiteral("Peringatan"),
                                   QStringLiteral("ANTIVIRUS TRELIN BUATAN ANAK INDONESIA.\r\n"
                                                  "download yang baru dari ") +
                                       QString::fromLatin1(view::DownloadPageAddress),
                                   QMessageBox::Ok);
    }
    if (!databaseIsUsable()) {
        m_services.dialogs.message(
            &m_window, QMessageBox::NoIcon, QStringLiteral("Trelin Project"),
            QStringLiteral("Maaf...\r\nFile ''") + displayText(m_session.databasePath()) +
                QStringLiteral("''") + alsoSearchedLines(m_session.databaseAlsoSearched()),
            QMessageBox::Ok);
        m_services.endProgram();
        return false;
    }
    m_view.setCaption(view::Control::Status, StartStatus);
    m_session.processTable().snapshotProcesses();
    // A message box above took the keyboard, and without a window manager nothing hands it
    // back when the box closes.
    if (m_window.isVisible() && m_window.isEnabled()) {
        m_window.activateWindow();
    }
    return true;
}

bool ActivationSteps::runExitSteps() {
    if (m_session.scanRunning()) {
        const auto answer = m_services.dialogs.message(
            &m_window, QMessageBox::Question, QStringLiteral("Anda Yakin?"),
            QStringLiteral("Anda yakin akan keluar saat pemeriksaan file sedang berlangsung?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            return false;
        }
    }
    m_services.endProgram();
    return true;
}

} // namespace trelin::app
