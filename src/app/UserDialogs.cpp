#include "app/UserDialogs.h"

#include <QFileDialog>

namespace trelin::app {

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
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace trelin::app
