#pragma once

#include <QPointer>
#include <QWidget>

namespace trelin::auxwindows {

// A window the main window opens: a top-level window kept in front of its owner, placed
// centred on the screen (there may be no window manager to place it). Windows that behave like
// dialogs disable the owner while they are open and enable it again however they are closed.
//
// It has no QWidget parent on purpose: a child window would be disabled with its owner.
class AuxiliaryWindow : public QWidget {
    Q_OBJECT

public:
    enum class OwnerWhileOpen { Disabled, Usable };

    AuxiliaryWindow(QWidget* owner, OwnerWhileOpen ownerWhileOpen);
    ~AuxiliaryWindow() override;

    QWidget* owner() const { return m_owner; }

    // Shows the window, or brings it to the front when it is already open.
    void showAndRaise();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Where the window goes when it opens; centred on the owner's screen unless overridden.
    virtual QPoint openingPosition() const;

private:
    void releaseOwner();

    QPointer<QWidget> m_owner;
    OwnerWhileOpen m_ownerWhileOpen;
    bool m_ownerDisabled = false;
};

} // namespace trelin::auxwindows
