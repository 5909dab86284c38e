// The user's return to the main window from its other windows: the keyboard handed back and the
// activation steps run.
#pragma once

#include "app/ActivationSteps.h"
#include "app/AuxiliaryWindows.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace trelin::app {

// Notices when the user is back in the main window from one of its auxiliary windows: the
// window closed or hid, or the user clicked into the main window beside one that leaves it
// usable (the update reminder). Once the closing is done, the main window takes the keyboard
// and the activation steps run, once however many windows closed together.
class ReturnToWindow final : public QObject {
    Q_OBJECT

public:
    ReturnToWindow(QWidget& window, const AuxiliaryWindows& auxiliaryWindows,
                   ActivationSteps& activationSteps);

    // The control that takes the keyboard on return when the one that had it cannot.
    void setFallbackControl(QWidget* control) { m_fallbackControl = control; }

    // Another window is about to take the user away: the control with the keyboard is noted,
    // to have it again on return (a disabled window forgets its focus).
    void noteLeaving();

    // The user came back: the return runs from the event loop, once the closing is done.
    void schedule();

private:
    void onFocusWindowChanged(QWindow* focused);
    void returnHere();

    QWidget& m_window;
    const AuxiliaryWindows& m_auxiliaryWindows;
    ActivationSteps& m_activationSteps;
    QWidget* m_fallbackControl = nullptr;
    QPointer<QWindow> m_lastFocusWindow;
    QPointer<QWidget> m_focusBeforeAway;
    bool m_returnScheduled = false;
};

} // namespace trelin::app
