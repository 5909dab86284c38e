#include "controls/UserDialogs.h"

#include <QAbstractButton>
#include <QFileDialog>

namespace trelin::controls {

std::optional<QString> QtDialogs::chooseFolder(QWidget* owner, const QString& prompt) {
    // Qt's own dialog: it takes a typed path followed by Enter, also where no desktop portal
    // or native dialog exists.
    const QString folder = QFileDialog::getExistingDirectory(
        owner, prompt, QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

QMessageBox::StandardButton QtDialogs::message(QWidget* owner, QMessageBox::Icon icon,
                                               const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, owner);
    // A question is answered in the program's language, whatever translations Qt has.
    if (QAbstractButton* yes = box.button(QMessageBox::Yes)) {
        yes->setText(QStringLiteral("&Ya"));
    }
    if (QAbstractButton* no = box.button(QMessageBox::No)) {
        no->setText(QStringLiteral("&Tidak"));
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> QtDialogs::chooseOpenFile(QWidget* owner, const QString& title,
                                                 const QString& filter, const QString& folder) {
    const QString file = QFileDialog::getOpenFileName(owner, title, folder, filter, nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return file;
}

} // namespace trelin::controls
