// The return to the main window: when it counts as one, and what the window does then.

#include "app/ReturnToWindow.h"

#include <QGuiApplication>
#include <QTimer>

namespace trelin::app {

ReturnToWindow::ReturnToWindow(QWidget& window, const AuxiliaryWindows& auxiliaryWindows,
                               ActivationSteps& activationSteps)
    : m_window(window), m_auxiliaryWindows(auxiliaryWindows), m_activationSteps(activationSteps) {
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &ReturnToWindow::onFocusWindowChanged);
}

void ReturnToWindow::noteLeaving() {
    if (m_window.isEnabled() && m_window.focusWidget() != nullptr) {
        m_focusBeforeAway = m_window.focusWidget();
    }
}

void ReturnToWindow::onFocusWindowChanged(QWindow* focused) {
    // A window that leaves the main one usable (the update reminder) may stay open while the
    // user clicks back in there: that is a return too. A click on the main window while another
    // one disables it is not, though Qt may give it the focus.
    const QPointer<QWindow> previous = m_lastFocusWindow;
    m_lastFocusWindow = focused;
    if (focused != nullptr && focused == m_window.windowHandle() && m_window.isEnabled() &&
        m_auxiliaryWindows.isOpen(previous)) {
        schedule();
    }
}

void ReturnToWindow::schedule() {
    if (m_returnScheduled) {
        return;
    }
    m_returnScheduled = true;
    QTimer::singleShot(0, this, [this] { returnHere(); });
}

void ReturnToWindow::returnHere() {
    m_returnScheduled = false;
    // Another window of the program may still hold the user, disabling the main one.
    if (!m_window.isVisible() || !m_window.isEnabled()) {
        return;
    }
    QWidget* control = m_focusBeforeAway;
    if (control == nullptr || !control->isVisible() || !control->isEnabled()) {
        control = m_fallbackControl;
    }
    m_window.activateWindow();
    control->setFocus(Qt::ActiveWindowFocusReason);
    m_activationSteps.run();
}

} // namespace trelin::app
