#pragma once

#include "auxwindows/AuxiliaryWindow.h"
#include "platform/Shell.h"
#include "signatures/DatabaseUpdate.h"

#include <array>
#include <functional>

class QLabel;

namespace trelin::controls {
class PushButton;
class UserDialogs;
} // namespace trelin::controls

namespace trelin::auxwindows {

// "Pengingat Update": reminds the user to update the signature database. "Update Sekarang"
// opens the update site in the browser and leaves the reminder open; "Tidak" closes it the
// moment it gets the keyboard focus, by the mouse, Tab or an arrow key. The owner stays usable
// while it is open, so a scan can go on. "Perbarui dari file..." asks for a database file and
// installs it as trelin-scan --perbarui does (its signature checked, always), then says what
// changed or why it was refused; after an install `databaseInstalled` runs, so the program
// chooses its database again.
class UpdateReminderWindow final : public AuxiliaryWindow {
    Q_OBJECT

public:
    UpdateReminderWindow(QWidget* owner, platform::Shell& shell, controls::UserDialogs& dialogs,
                         signatures::DatabaseUpdater updater,
                         std::function<void()> databaseInstalled);

    // The labels of the layout's control array, indices 0 to 3.
    QLabel* lblvalue(int index) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updatePressed();
    void fromFilePressed();

    platform::Shell& m_shell;
    controls::UserDialogs& m_dialogs;
    signatures::DatabaseUpdater m_updater;
    std::function<void()> m_databaseInstalled;
    std::array<QLabel*, 4> m_values{};
    controls::PushButton* m_updateButton = nullptr;
    controls::PushButton* m_cancelButton = nullptr;
    controls::PushButton* m_fromFileButton = nullptr;
};

} // namespace trelin::auxwindows
