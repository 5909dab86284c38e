/*
 * Shows a small window whose one link runs a script from the program folder. runLinkClicked looks
 * at the file first: a visible regular file goes to the ScriptRunner, and anything else brings a
 * message with the download address. When the run ends, its callback leads to scriptEnded, which
 * shows a message only if the script's output has something to say.
 */
#include "auxwindows/RecoveryToolWindow.h"

#include "auxwindows/LinkLabel.h"
#include "auxwindows/ToolWindowLook.h"
#include "controls/Artwork.h"
#include "controls/DisplayText.h"
#include "controls/Fonts.h"
#include "controls/PushButton.h"
#include "controls/Twips.h"
#include "platform/Paths.h"
#include "view/WebAddresses.h"

#include <QPointer>

namespace trelin::auxwindows {

using controls::displayText;
using controls::pixels;
using controls::twipsRect;

RecoveryToolWindow::RecoveryToolWindow(QWidget* owner, ScriptRunner& scripts,
                                       platform::FileSystem& files, std::string programFolder,
                                       controls::UserDialogs& dialogs)
    : AuxiliaryWindow(owner, OwnerWhileOpen::Disabled), m_scripts(scripts), m_files(files),
      m_programFolder(std::move(programFolder)), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("RecoveryToolWindow"));
    makeToolWindow(*this, QStringLiteral("Trelin External Tool"), QSize(pixels(3585), pixels(1410)),
                   QColor(0, 0, 128));

    m_runLink = new LinkLabel(QStringLiteral("[Tampilkan Data Yang Disembunyikan Virus]"), this);
    m_runLink->setObjectName(QStringLiteral("runLink"));
    m_runLink->setGeometry(twipsRect(240, 360, 3255, 255));
    // The underline, together with the hand cursor set below, makes the label look like a link;
    // LinkLabel itself adds only the click.
    QFont underlined = controls::tahoma(8.25);
    underlined.setUnderline(true);
    m_runLink->setFont(underlined);
    m_runLink->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_runLink->setAttribute(Qt::WA_TranslucentBackground);
    QPalette green = m_runLink->palette();
    green.setColor(QPalette::WindowText, QColor(0, 255, 0));
    m_runLink->setPalette(green);
    m_runLink->setCursor(controls::pointingHandCursor());
    m_runLink->setToolTip(
        QStringLiteral("Klik Disini Untuk Menampilkan Data Yang Disembunyikan Oleh Virus"));

    m_closeButton = addLayoutButton(*this, "closeButton", twipsRect(2280, 840, 1095, 375),
                                    QStringLiteral("Tutup"));

    connect(m_runLink, &LinkLabel::clicked, this, &RecoveryToolWindow::runLinkClicked);
    connect(m_closeButton, &controls::PushButton::clicked, this, &QWidget::close);
}

std::string RecoveryToolWindow::scriptPath() const {
    // The separator is added every time, so the program folder is expected without one at its end.
    return m_programFolder + platform::PathSeparator + RecoveryScriptName;
}

void RecoveryToolWindow::runLinkClicked() {
    const std::string path = scriptPath();
    // Only a plain file counts: a hidden one, a link or anything else is as good as missing.
    const auto info = m_files.pathInfo(path);
    if (info && info->kind == platform::EntryKind::RegularFile && !info->hidden) {
        // A script that cannot be started is not reported.
        m_scripts.run(path, [window = QPointer<RecoveryToolWindow>(this)](const ScriptEnd& end) {
            if (window != nullptr) {
                window->scriptEnded(end);
            }
        });
        return;
    }
    const QString text = QStringLiteral("Maaf, file ") + displayText(m_programFolder) +
                         QChar(platform::PathSeparator) + QString::fromLatin1(RecoveryScriptName) +
                         QStringLiteral(" tidak ditemukan.\n"
                                        "Trelin Antivirus tidak dapat melakukan perintah ini.\n"
                                        "Silahkan download kembali dari ") +
                         QString::fromLatin1(view::DownloadPageAddress);
    m_dialogs.message(this, QMessageBox::Warning, QStringLiteral("Error"), text, QMessageBox::Ok);
}

void RecoveryToolWindow::scriptEnded(const ScriptEnd& end) {
    // Output means no notification could show the outcome.
    const QString summary =
        displayText(end.output.toStdString()).section(QLatin1Char('\n'), 0, 0).trimmed();
    // Only the trimmed first line counts: output of "Selesai" followed by more lines shows just
    // "Selesai". With nothing in that line no message appears, whatever the exit code.
    if (summary.isEmpty()) {
        return;
    }
    // The user may have closed the window while the script ran; the message then goes over the
    // owner, as a hidden window is no place for it.
    QWidget* over = isVisible() ? this : owner();
    m_dialogs.message(over, end.exitCode == 0 ? QMessageBox::Information : QMessageBox::Warning,
                      windowTitle(), summary, QMessageBox::Ok);
}

} // namespace trelin::auxwindows
