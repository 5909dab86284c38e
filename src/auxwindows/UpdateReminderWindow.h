#pragma once

#include "auxwindows/AuxiliaryWindow.h"
#include "platform/Shell.h"

#include <array>

class QLabel;

namespace trelin::controls {
class PushButton;
}

namespace trelin::auxwindows {

// "Pengingat Update": reminds the user to update the signature database. "Update Sekarang"
// opens the update site in the browser and leaves the reminder open; "Tidak" closes it the
// moment it gets the keyboard focus, by the mouse, Tab or an arrow key. The owner stays usable
// while it is open, so a scan can go on.
class UpdateReminderWindow final : public AuxiliaryWindow {
    Q_OBJECT

public:
    UpdateReminderWindow(QWidget* owner, platform::Shell& shell);

    // The labels of the layout's control array, indices 0 to 3.
    QLabel* lblvalue(int index) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updatePressed();

    platform::Shell& m_shell;
    std::array<QLabel*, 4> m_values{};
    controls::PushButton* m_updateButton = nullptr;
    controls::PushButton* m_cancelButton = nullptr;
};

} // namespace trelin::auxwindows
