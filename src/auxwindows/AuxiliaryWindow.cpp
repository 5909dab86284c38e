/*
 * Ties a parentless window to its owner through the show and hide events. A show made by the
 * program sets the transient parent, disables the owner if asked to and centres the window; the
 * matching hide enables the owner again. Closing only hides the window, so the same object can be
 * shown again.
 */
#include "auxwindows/AuxiliaryWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

namespace trelin::auxwindows {

AuxiliaryWindow::AuxiliaryWindow(QWidget* owner, OwnerWhileOpen ownerWhileOpen)
    : QWidget(nullptr), m_owner(owner), m_ownerWhileOpen(ownerWhileOpen) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (owner != nullptr) {
        setWindowIcon(owner->windowIcon());
    }
}

AuxiliaryWindow::~AuxiliaryWindow() {
    releaseOwner();
}

void AuxiliaryWindow::showAndRaise() {
    if (!isVisible()) {
        show();
    }
    raise();
    activateWindow();
}

QPoint AuxiliaryWindow::openingPosition() const {
    const QScreen* screen = m_owner != nullptr && m_owner->screen() != nullptr
                                ? m_owner->screen()
                                : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return pos();
    }
    const QRect area = screen->availableGeometry();
    // Subtracting the window's own centre offset turns the area's centre into a top-left corner: a
    // 400 by 300 frame in a 1920 by 1040 area at the origin goes to (760, 370).
    return area.center() - QRect(QPoint(0, 0), frameGeometry().size()).center();
}

void AuxiliaryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    if (m_owner != nullptr) {
        // Kept in front of the owner, as a dialog is, without being its child.
        if (windowHandle() != nullptr && m_owner->windowHandle() != nullptr) {
            windowHandle()->setTransientParent(m_owner->windowHandle());
        }
        if (m_ownerWhileOpen == OwnerWhileOpen::Disabled && !m_ownerDisabled) {
            m_owner->setEnabled(false);
            m_ownerDisabled = true;
        }
    }
    move(openingPosition());
}

void AuxiliaryWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        releaseOwner();
    }
}

void AuxiliaryWindow::releaseOwner() {
    // Only a disabling done by this window is undone, and clearing the flag makes a second call,
    // from the destructor after a hide, do nothing.
    if (m_ownerDisabled && m_owner != nullptr) {
        m_owner->setEnabled(true);
    }
    m_ownerDisabled = false;
}

} // namespace trelin::auxwindows
