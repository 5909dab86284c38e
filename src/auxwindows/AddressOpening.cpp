/*
 * Hands an address to the shell and, only when openAddress returns false, shows a message with the
 * address on a line of its own, so it can be read and copied into a browser by hand.
 */
#include "auxwindows/AddressOpening.h"

#include "controls/UserDialogs.h"

#include <QString>

namespace trelin::auxwindows {

void openAddressOrSay(platform::Shell& shell, controls::UserDialogs& dialogs, QWidget* owner,
                      const std::string& address) {
    if (shell.openAddress(address)) {
        return;
    }
    dialogs.message(owner, QMessageBox::Information, QStringLiteral("Browser tidak dapat dibuka"),
                    QStringLiteral("Tidak ada browser yang dapat dibuka. Kunjungi alamat ini "
                                   "dengan browser Anda:\n") +
                        QString::fromStdString(address),
                    QMessageBox::Ok);
}

} // namespace trelin::auxwindows
