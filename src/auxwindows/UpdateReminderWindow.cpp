#include "auxwindows/UpdateReminderWindow.h"

#include "auxwindows/AddressOpening.h"
#include "auxwindows/ToolWindowLook.h"
#include "controls/Artwork.h"
#include "controls/DisplayText.h"
#include "controls/LayoutLine.h"
#include "controls/PushButton.h"
#include "controls/Twips.h"
#include "controls/UserDialogs.h"
#include "session/UpdateMessages.h"
#include "view/WebAddresses.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>

namespace trelin::auxwindows {

using controls::LayoutLine;
using controls::pixels;
using controls::twipsRect;

namespace {

const QColor Background(0, 0, 192);
// A message box shows the first changes; trelin-scan lists them all.
constexpr std::size_t ChangesShown = 15;

QString joinedLines(const std::vector<std::string>& lines) {
    QStringList texts;
    for (const auto& line : lines) {
        texts << controls::displayText(line);
    }
    return texts.join(QLatin1Char('\n'));
}

// "pembaruan ditolak: ..." as a sentence of its own.
QString sentence(const std::string& text) {
    QString shown = controls::displayText(text);
    if (!shown.isEmpty()) {
        shown[0] = shown[0].toUpper();
    }
    return shown + QLatin1Char('.');
}

} // namespace

UpdateReminderWindow::UpdateReminderWindow(QWidget* owner, platform::Shell& shell,
                                           controls::UserDialogs& dialogs,
                                           signatures::DatabaseUpdater updater,
                                           std::function<void()> databaseInstalled)
    : AuxiliaryWindow(owner, OwnerWhileOpen::Usable), m_shell(shell), m_dialogs(dialogs),
      m_updater(std::move(updater)), m_databaseInstalled(std::move(databaseInstalled)) {
    setObjectName(QStringLiteral("UpdateReminderWindow"));
    // One row below the reminder's own buttons holds the update from a file.
    makeToolWindow(*this, QStringLiteral("Pengingat Update"), QSize(pixels(5505), pixels(2910)),
                   Background);
    const QFont font = msSansSerif(8.25);
    setFont(font);

    m_values[3] = addLayoutLabel(*this, "lblvalue(3)", twipsRect(480, 0, 4815, 255), QString(),
                                 font, TextGreen);
    m_values[0] = addLayoutLabel(*this, "lblvalue(0)", twipsRect(600, 360, 4455, 615),
                                 QStringLiteral("Update database virus disini"), font, TextGreen);
    auto* line = new LayoutLine(this, TextGreen);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(pixels(600), pixels(960), pixels(5160) - pixels(600) + 1, 1);
    m_values[2] = addLayoutLabel(*this, "lblvalue(2)", twipsRect(600, 1080, 3255, 375),
                                 QStringLiteral("Pengingat Update!"), font, TextGreen);
    m_values[1] = addLayoutLabel(*this, "lblvalue(1)", twipsRect(960, 1560, 4455, 255),
                                 QStringLiteral("Update database virus terbaru di ") +
                                     QString::fromLatin1(view::UpdateSiteAddress),
                                 font, TextGreen);
    // An address too long for the box is cut at its end rather than wrapped out of sight; the
    // tooltip shows it whole.
    m_values[1]->setWordWrap(false);
    m_values[1]->setToolTip(m_values[1]->text());
    // The only label with an opaque background, in the window's own blue.
    m_values[1]->setAttribute(Qt::WA_TranslucentBackground, false);
    m_values[1]->setAttribute(Qt::WA_NoSystemBackground, false);
    m_values[1]->setAutoFillBackground(true);
    QPalette opaque = m_values[1]->palette();
    opaque.setColor(QPalette::Window, Background);
    m_values[1]->setPalette(opaque);

    // Created in the tab order: the update button first, so it holds the focus when the window
    // opens.
    m_updateButton = addLayoutButton(*this, "updateButton", twipsRect(1800, 1920, 1695, 375),
                                     QStringLiteral("Update Sekarang"));
    m_cancelButton = addLayoutButton(*this, "cancelButton", twipsRect(3600, 1920, 1815, 375),
                                     QStringLiteral("Tidak"));
    // Out of the keyboard's round of the two buttons above, so Tab, Shift+Tab and the arrows
    // from "Update Sekarang" still reach "Tidak" and close the reminder; Alt+F presses it.
    m_fromFileButton = addLayoutButton(*this, "fromFileButton", twipsRect(1800, 2400, 3615, 375),
                                       QStringLiteral("Perbarui dari &file..."));
    m_fromFileButton->setFocusPolicy(Qt::ClickFocus);

    connect(m_updateButton, &controls::PushButton::clicked, this,
            &UpdateReminderWindow::updatePressed);
    connect(m_cancelButton, &controls::PushButton::focusGained, this, &QWidget::close);
    connect(m_fromFileButton, &controls::PushButton::clicked, this,
            &UpdateReminderWindow::fromFilePressed);
}

QLabel* UpdateReminderWindow::lblvalue(int index) const {
    return m_values.at(static_cast<std::size_t>(index));
}

void UpdateReminderWindow::showEvent(QShowEvent* event) {
    // A window closed by "Tidak" remembers that button as its focus; opening it again must not
    // hand the focus back to it, which would close the window at once.
    if (!event->spontaneous()) {
        m_updateButton->setFocus(Qt::OtherFocusReason);
    }
    AuxiliaryWindow::showEvent(event);
}

void UpdateReminderWindow::updatePressed() {
    openAddressOrSay(m_shell, m_dialogs, this, view::UpdateSiteAddress);
    showAndRaise();
}

void UpdateReminderWindow::fromFilePressed() {
    const QString title = QStringLiteral("Perbarui dari file");
    const auto answer = m_dialogs.chooseOpenFile(
        this, title, QStringLiteral("Database signature (*.db);;Semua file (*)"), {});
    activateWindow();
    m_fromFileButton->setFocus(Qt::OtherFocusReason);
    if (!answer || answer->isEmpty()) {
        return;
    }
    // The exact bytes of the name go to the file system; the Qt dialog gives "/" on Windows.
    const auto path =
        controls::pathFromText(QDir::toNativeSeparators(QFileInfo(*answer).absoluteFilePath()));
    const auto outcome = m_updater.install(path, true);
    if (outcome.refusal != signatures::UpdateRefusal::None) {
        m_dialogs.message(this, QMessageBox::Warning, title,
                          sentence(session::refusalText(outcome)), QMessageBox::Ok);
        return;
    }
    if (m_databaseInstalled) {
        m_databaseInstalled();
    }
    QString text = joinedLines(session::installedLines(outcome));
    if (!outcome.changes.empty()) {
        text += QStringLiteral("\n\n") +
                joinedLines(session::changeLines(outcome.changes, ChangesShown));
    }
    m_dialogs.message(this, QMessageBox::Information, title, text, QMessageBox::Ok);
}

} // namespace trelin::auxwindows
