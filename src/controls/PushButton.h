#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QString>

namespace trelin::controls {

// The push button of every window: a custom-drawn face in the blue desktop theme (a dark blue
// frame with softened corners, an orange glow under the pointer, a blue glow with the keyboard
// focus, a beige face while pressed, a grey face when disabled), an "&" access key typed with
// Alt, and Space or Enter clicking on release.
//
// QAbstractButton does the button's work: the press and its release over the button, the
// pressed state following a dragged pointer, the click and its signal clicked(), click()
// itself, and the access key's shortcut. Where this button differs from it, the overrides
// decide: the access key follows accessKeyOf and clicks at once (no animated click), Enter
// clicks like Space and only the key that went down clicks on its release, the arrows walk the
// tab order, and the second press of a double click never clicks.
//
// The caption is kept as the button's text; caption() and setCaption() are the one way to it.
//
// Each look is painted into an off-screen surface that paintEvent copies, and the four corner
// pixels are cut out of the widget's mask, so the pointer over a corner is not over the button.
// A look is drawn when something changes it, as the events below say; the pressed face shows
// only after a left press (or any click) was the last press, and a button that gains the focus
// shows that face too until its look next changes.
//
// Enabled is QWidget's own setting: setEnabled(false) shows the grey face and stops all input.
// A button inside a disabled window stops taking input too but keeps its face, so a window
// disabled behind another one does not turn all its buttons grey.
//
// Accessibility tools see a push button named by its caption, with a press action.
class PushButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(QColor hoverTextColor READ hoverTextColor WRITE setHoverTextColor)

public:
    explicit PushButton(QWidget* parent = nullptr);
    explicit PushButton(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return QAbstractButton::text(); }
    void setCaption(const QString& caption);

    // The caption colour; black, the desktop's window-frame colour, at first.
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& colour);

    // The caption colour under the pointer. Setting it does not redraw: the new colour shows
    // from the next change of look.
    QColor hoverTextColor() const { return m_hoverTextColor; }
    void setHoverTextColor(const QColor& colour);

    // The caption's access key in lower case (null when it has none); Alt with it clicks.
    QChar accessKey() const;

    // The caption as it reads: without the "&" that marks the access key, "&&" as one "&".
    QString plainCaption() const;

    // The last face drawn, exactly as the widget shows it.
    const QImage& surface() const { return m_surface; }

signals:
    void pointerEntered();
    void pointerLeft();
    // Every time the button gains the keyboard focus, whatever the reason.
    void focusGained();

protected:
    bool event(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The caption is the one name of the text.
    using QAbstractButton::setText;
    using QAbstractButton::text;

    // Redraws the look the state calls for. With pressRequest the pressed face shows, but
    // only when the last press was a left one (or a click).
    void drawButton(bool pressRequest);
    void applyWindowShape();

    void pointerOver(Qt::MouseButtons buttons);
    void pointerOff();
    void endHover();

    QImage m_surface;
    QColor m_textColor{0, 0, 0};
    QColor m_hoverTextColor{0, 0, 0};

    bool m_hoverOn = false;
    // True while the pointer is known to be over the button, so one crossing changes the look
    // once. It drops whenever the pointer goes off and at every release, so a press dragged
    // off and back can never leave hover stuck off.
    bool m_pointerOver = false;
    // Whether the last mouse press was a left one; every click counts as one.
    bool m_lastPressLeft = false;
    // Space or Enter (as Qt::Key_Return) while it is down and may click on its release; any
    // other key pressed meanwhile takes that chance away.
    int m_clickKey = 0;
    // The second press of a double click: it looks and grabs like a press but never clicks,
    // so a quick double click clicks once.
    bool m_doubleClickPress = false;
};

} // namespace trelin::controls
