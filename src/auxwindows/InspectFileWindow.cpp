#include "auxwindows/InspectFileWindow.h"

#include "auxwindows/FileInspection.h"
#include "controls/DisplayText.h"
#include "signatures/ChecksumText.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <string>

namespace trelin::auxwindows {

InspectFileWindow::InspectFileWindow(QWidget* owner, platform::FileSystem& files,
                                     signatures::SignatureDatabase& database,
                                     controls::UserDialogs& dialogs)
    : AuxiliaryWindow(owner, OwnerWhileOpen::Disabled), m_files(files), m_database(database),
      m_dialogs(dialogs) {
    buildLayout();
    clearFields();
}

void InspectFileWindow::browsePressed() {
    const QPointer<QWidget> focused = focusWidget();
    // Every file: a program often has no dot in its name.
    const auto answer = m_dialogs.chooseOpenFile(this, QString(), QStringLiteral("All (*)"), {});
    // The keyboard comes back here, to the control that had it, whether or not a window
    // manager hands the focus back from the closed dialog.
    activateWindow();
    if (focused != nullptr && focused->window() == this) {
        focused->setFocus(Qt::OtherFocusReason);
    }
    const QString chosen =
        answer && !answer->isEmpty() ? QFileInfo(*answer).absoluteFilePath() : QString();
    if (chosen.isEmpty() || !QFileInfo::exists(chosen)) {
        return; // cancelled, or a name that names no file: nothing changes
    }
    // The path as the system writes it: the Qt dialog gives "/" on Windows too.
    const QString filename = QDir::toNativeSeparators(chosen);
    // The exact bytes of the name go to the file system; the text box only shows it.
    const auto facts = inspectFile(m_files, controls::pathFromText(filename));
    if (!facts) {
        // Nothing of an earlier file may stay beside a box that could still mark it.
        const bool ticked = m_markAsVirus->isChecked();
        clearFields();
        m_markAsVirus->setChecked(ticked);
        return;
    }
    showInspection(filename, *facts);
}

void InspectFileWindow::showInspection(const QString& path, const InspectedFile& facts) {
    m_fileName->setText(path);
    m_checksum->setText(QString::fromStdString(facts.checksumText));
    m_packer->setText(QString::fromStdString(facts.packer));
    m_md5->setText(QString::fromStdString(facts.md5Text));
    // 64 digits do not fit the window's width: two lines of 32.
    const std::string_view sha256 = facts.sha256Text;
    m_sha256->setText(QString::fromStdString(std::string(sha256.substr(0, 32))));
    m_sha256Rest->setText(QString::fromStdString(
        std::string(sha256.substr(std::min<std::size_t>(32, sha256.size())))));
    m_compiler->setText(QString::fromStdString(facts.compiler));
    const std::string decimalPoint = QLocale::system().decimalPoint().toStdString();
    m_size->setText(QString::fromStdString(kilobytes(facts.length, decimalPoint)) +
                    QStringLiteral(" Kb."));
    m_type->setText(
        QString::fromUtf8(facts.type.data(), static_cast<qsizetype>(facts.type.size())));
    m_markAsVirus->setEnabled(canBeMarked(facts.length, facts.checksumText));
}

void InspectFileWindow::clearFields() {
    m_fileName->clear();
    for (QLabel* field :
         {m_size, m_checksum, m_type, m_compiler, m_packer, m_md5, m_sha256, m_sha256Rest}) {
        field->clear();
    }
    m_markAsVirus->setChecked(false);
    m_markAsVirus->setEnabled(false);
}

void InspectFileWindow::hideEvent(QHideEvent* event) {
    AuxiliaryWindow::hideEvent(event);
    if (event->spontaneous()) {
        return;
    }
    // A disabled box marks nothing, even when it stayed ticked from an earlier file.
    const std::string checksum = m_checksum->text().toStdString();
    if (m_markAsVirus->isChecked() && m_markAsVirus->isEnabledTo(this) &&
        canBeMarked(0, checksum)) {
        m_database.setMarkedChecksum(signatures::checksumFromText(checksum));
    }
    clearFields();
}

} // namespace trelin::auxwindows
