#pragma once

#include "auxwindows/AuxiliaryWindow.h"
#include "platform/Shell.h"

class QTextEdit;
class QTimer;

namespace trelin::controls {
class PushButton;
class UserDialogs;
} // namespace trelin::controls

namespace trelin::auxwindows {

// "Tentang Trelin": the credits rising through a white viewport, 20 twips every 50 ms, and
// starting again from below once they have left it; "Visit" opens the download page (or, with no
// browser, shows its address in a message). The owner is disabled while the window is open.
class AboutWindow final : public AuxiliaryWindow {
    Q_OBJECT

public:
    AboutWindow(QWidget* owner, platform::Shell& shell, controls::UserDialogs& dialogs);

    // The credits' top inside the viewport, in twips.
    int creditsTop() const { return m_creditsTop; }

    // One step of the scroll; the timer calls it every 50 ms while the window is open.
    void scrollTick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setText1Top(int twips);

    platform::Shell& m_shell;
    controls::UserDialogs& m_dialogs;
    QWidget* m_creditsArea = nullptr;
    QTextEdit* m_credits = nullptr;
    QTimer* m_scrollTimer = nullptr;
    int m_creditsTop = 0;
};

} // namespace trelin::auxwindows
