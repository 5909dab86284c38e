#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace trelin::controls {

// The push button of every window: a custom-drawn face in the blue desktop theme (a dark blue
// frame with softened corners, an orange glow under the pointer, a blue glow with the keyboard
// focus, a beige face while pressed, a grey face when disabled), an "&" access key typed with
// Alt, and Space or Enter clicking on release.
//
// Each look is painted into an off-screen surface that paintEvent copies, and the four corner
// pixels are cut out of the widget's mask, so the pointer over a corner is not over the button.
//
// Enabled is QWidget's own setting: setEnabled(false) shows the grey face and stops all input.
// A button inside a disabled window stops taking input too but keeps its face, so a window
// disabled behind another one does not turn all its buttons grey.
//
// Accessibility tools see a push button named by its caption, with a press action.
class PushButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(QColor hoverTextColor READ hoverTextColor WRITE setHoverTextColor)

public:
    explicit PushButton(QWidget* parent = nullptr);
    explicit PushButton(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    // The caption colour; black, the desktop's window-frame colour, at first.
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& colour);

    // The caption colour under the pointer. Setting it does not redraw: the new colour shows
    // from the next change of look.
    QColor hoverTextColor() const { return m_hoverTextColor; }
    void setHoverTextColor(const QColor& colour);

    // The caption's access key in lower case (null when it has none); Alt with it clicks.
    QChar accessKey() const { return m_accessKey; }

    // The caption as it reads: without the "&" that marks the access key, "&&" as one "&".
    QString plainCaption() const;

    // Clicks as the access key does; nothing while the button takes no input.
    void click();

    // The last face drawn, exactly as the widget shows it.
    const QImage& surface() const { return m_surface; }

signals:
    void clicked();
    void pointerEntered();
    void pointerLeft();
    // Every time the button gains the keyboard focus, whatever the reason.
    void focusGained();

protected:
    bool event(QEvent* event) override;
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
    // Mouse buttons as the button counts them.
    enum : int { NoPress = 0, LeftPress = 1, RightPress = 2, MiddlePress = 4 };

    // Redraws the look the state calls for. With pressRequest 1 the pressed face shows, but
    // only when the last press was a left one (or a keyboard click).
    void drawButton(int pressRequest);
    void applyWindowShape();
    void updateAccessKey();

    void press(int button);
    void clickSteps();
    bool isPointOver(QPoint point) const;
    void pointerOver(Qt::MouseButtons buttons);
    void pointerOff();
    void endHover();

    QImage m_surface;
    QString m_caption;
    QColor m_textColor{0, 0, 0};
    QColor m_hoverTextColor{0, 0, 0};
    QChar m_accessKey;
    int m_shortcutId = 0;

    bool m_hoverOn = false;
    // 1 while the pointer is known to be over the button, so one crossing changes the look
    // once. It drops to 0 whenever the pointer goes off and at every release, so a press
    // dragged off and back can never leave hover stuck off.
    int m_MoveLatch = 0;
    bool m_hasFocus = false;
    // The button of the last mouse press; keyboard and access-key clicks set it to 1.
    int m_LastPress = NoPress;
    int m_LastKeyCode = 0;
    // A left press on the button that its release may turn into a Click; the press half of
    // a double-click never does, so a quick double click clicks once.
    bool m_clickArmed = false;
};

} // namespace trelin::controls
