#include "controls/PushButton.h"

#include "controls/AccessKey.h"
#include "controls/ButtonCaption.h"
#include "controls/ButtonFaces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

namespace trelin::controls {
namespace {

// The keys that click: Space, and Return or keypad Enter, which count as one key.
int clickKeyOf(int key) {
    switch (key) {
    case Qt::Key_Space:
        return Qt::Key_Space;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Qt::Key_Return;
    default:
        return 0;
    }
}

const QColor DisabledCaption(161, 161, 146);

// What screen readers and accessibility tools see of the button. Qt's own interface for buttons
// would press a moment later (an animated click) and read the "&"s by its own rule.
class AccessibleButton final : public QAccessibleWidget {
public:
    explicit AccessibleButton(PushButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text which) const override {
        if (which == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return button()->plainCaption();
        }
        if (which == QAccessible::Accelerator && !button()->shortcut().isEmpty()) {
            return button()->shortcut().toString(QKeySequence::NativeText);
        }
        return QAccessibleWidget::text(which);
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction()) {
            const QString key = text(QAccessible::Accelerator);
            return key.isEmpty() ? QStringList{} : QStringList{key};
        }
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    PushButton* button() const { return static_cast<PushButton*>(widget()); }
};

QAccessibleInterface* accessibleButton(const QString& className, QObject* object) {
    if (className == QLatin1String(PushButton::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        return new AccessibleButton(static_cast<PushButton*>(object));
    }
    return nullptr;
}

} // namespace

PushButton::PushButton(QWidget* parent) : PushButton(QString(), parent) {}

PushButton::PushButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
    // Before the caption is set: its change already asks for the button's interface.
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleButton);
        return true;
    }();
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::StrongFocus);
    // Moves with no button held let hover start again when the button is enabled, or a press
    // released, under a pointer that has not left it.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Connected first, so the face is at rest before any window hears of the click, even one
    // that opens a dialog of its own.
    connect(this, &QAbstractButton::clicked, this, [this] {
        m_lastPressLeft = true;
        drawButton(false);
    });
    setCaption(caption);
}

void PushButton::setCaption(const QString& caption) {
    setText(caption);
    // Qt's own mnemonic rule differs from accessKeyOf for some captions; the caption's key wins.
    const QChar key = accessKeyOf(caption);
    setShortcut(key.isNull()
                    ? QKeySequence()
                    : QKeySequence(QKeyCombination(Qt::AltModifier,
                                                   static_cast<Qt::Key>(key.toUpper().unicode()))));
    drawButton(false);
}

QChar PushButton::accessKey() const {
    return accessKeyOf(caption());
}

QString PushButton::plainCaption() const {
    const QString caption = this->caption();
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
        }
        plain.append(caption[i]);
    }
    return plain;
}

void PushButton::setTextColor(const QColor& colour) {
    m_textColor = colour;
    drawButton(false);
}

void PushButton::setHoverTextColor(const QColor& colour) {
    m_hoverTextColor = colour;
}

void PushButton::drawButton(bool pressRequest) {
    // Nothing is drawn before the first show; showEvent draws at the final size.
    if (!isVisible() || width() <= 0 || height() <= 0) {
        return;
    }
    if (m_surface.size() != size()) {
        m_surface = QImage(size(), QImage::Format_RGB32);
    }
    const QRgb background = palette().color(QPalette::Base).rgb();
    // The button's own setting decides the grey face; a disabled parent only blocks input.
    const bool ownEnabled = !testAttribute(Qt::WA_ForceDisabled);
    if (!ownEnabled) {
        DrawDisabledFace(m_surface);
    } else if (pressRequest && m_lastPressLeft) {
        DrawPressedFace(m_surface, background);
        DrawFrame(m_surface);
    } else {
        DrawNormalFace(m_surface, background);
        if (m_hoverOn) {
            DrawHoverHighlight(m_surface);
        } else if (hasFocus()) {
            DrawFocusHighlight(m_surface);
        }
        DrawFrame(m_surface);
    }
    const QColor& text = !ownEnabled ? DisabledCaption : m_hoverOn ? m_hoverTextColor : m_textColor;
    DrawCaption(m_surface, caption(), font(), text);
    applyWindowShape();
}

void PushButton::applyWindowShape() {
    const int w = width();
    const int h = height();
    QRegion shape(0, 0, w, h);
    shape -= QRegion(0, 0, 1, 1);
    shape -= QRegion(0, h - 1, 1, 1);
    shape -= QRegion(w - 1, 0, 1, 1);
    shape -= QRegion(w - 1, h - 1, 1, 1);
    if (mask() != shape) {
        setMask(shape);
    }
    update();
}

bool PushButton::event(QEvent* event) {
    // The access key clicks at once, as any other click; Qt's would animate a click first.
    if (event->type() == QEvent::Shortcut) {
        click();
        return true;
    }
    return QAbstractButton::event(event);
}

bool PushButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos) && (mask().isEmpty() || mask().contains(pos));
}

void PushButton::paintEvent(QPaintEvent*) {
    if (m_surface.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_surface);
}

void PushButton::resizeEvent(QResizeEvent*) {
    drawButton(false);
}

void PushButton::showEvent(QShowEvent*) {
    // The pointer may have left while the window was away, and no leave comes for that.
    if (m_hoverOn && !underMouse()) {
        endHover();
        return;
    }
    drawButton(false);
}

void PushButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    // A window that hides under the pointer brings its buttons no leave: whatever the pointer
    // does meanwhile, the button comes back without the hover glow and with no press pending.
    setDown(false);
    pointerOff();
}

void PushButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        // QAbstractButton has let go of a press already.
        m_pointerOver = false;
        // A button that stops taking input is no longer under the pointer as far as hover goes.
        if (!isEnabled() && m_hoverOn) {
            endHover();
        } else {
            drawButton(false);
        }
        break;
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        drawButton(false);
        break;
    default:
        break;
    }
}

void PushButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // A press held while entering belongs to another widget; its release brings a new enter.
    if (isEnabled() && QGuiApplication::mouseButtons() == Qt::NoButton) {
        pointerOver(Qt::NoButton);
    }
}

void PushButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    pointerOff();
}

void PushButton::pointerOver(Qt::MouseButtons buttons) {
    if (m_pointerOver) {
        return;
    }
    m_pointerOver = true;
    if (buttons == Qt::NoButton) {
        if (!m_hoverOn) {
            m_hoverOn = true;
            drawButton(false);
            emit pointerEntered();
        }
        return;
    }
    // A left press dragged back over the button shows the pressed face again, its caption in
    // the hover colour.
    const bool hover = m_hoverOn;
    m_hoverOn = true;
    drawButton(true);
    m_hoverOn = hover;
}

void PushButton::pointerOff() {
    const bool wasOver = m_pointerOver;
    m_pointerOver = false;
    if (m_hoverOn) {
        endHover();
    } else if (wasOver) {
        drawButton(false);
    }
}

void PushButton::endHover() {
    m_hoverOn = false;
    m_pointerOver = false;
    drawButton(false);
    emit pointerLeft();
}

void PushButton::mousePressEvent(QMouseEvent* event) {
    switch (event->button()) {
    case Qt::LeftButton:
        m_lastPressLeft = true;
        m_doubleClickPress = false;
        drawButton(true);
        QAbstractButton::mousePressEvent(event);
        break;
    // Neither presses the button, but each is the last press from now on; a middle press also
    // redraws the face at rest.
    case Qt::MiddleButton:
        m_lastPressLeft = false;
        drawButton(false);
        break;
    case Qt::RightButton:
        m_lastPressLeft = false;
        break;
    default:
        event->ignore();
        break;
    }
}

void PushButton::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
    m_doubleClickPress = event->button() == Qt::LeftButton;
}

void PushButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_doubleClickPress) {
        m_doubleClickPress = false;
        // Up without a click: Qt clicks only a button that is down.
        setDown(false);
    }
    drawButton(false);
    m_pointerOver = false;
    QAbstractButton::mouseReleaseEvent(event);
    // The button has used it, whatever Qt made of it: the window behind never sees it.
    event->accept();
}

void PushButton::mouseMoveEvent(QMouseEvent* event) {
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons == Qt::NoButton || buttons == Qt::LeftButton) {
        if (hitButton(event->position().toPoint())) {
            pointerOver(buttons);
        } else {
            pointerOff();
        }
    }
    // Qt keeps the button down exactly while a left press is held over it.
    QAbstractButton::mouseMoveEvent(event);
    event->accept();
}

void PushButton::keyPressEvent(QKeyEvent* event) {
    const int clickKey = clickKeyOf(event->key());
    if (clickKey != 0) {
        m_clickKey = clickKey;
        setDown(true);
        drawButton(true);
        return;
    }
    // Another key takes the click away from a click key held down; the face stays as it is.
    if (m_clickKey != 0) {
        m_clickKey = 0;
        setDown(false);
    }
    switch (event->key()) {
    // The arrows walk the window's tab order, which lets a row of buttons be used like a menu.
    case Qt::Key_Left:
    case Qt::Key_Right:
        focusNextChild();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        focusPreviousChild();
        break;
    // Not QAbstractButton's: it would press on Select and let Escape cancel a mouse press.
    default:
        QWidget::keyPressEvent(event);
        break;
    }
}

void PushButton::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats its press but clicks once, when it really comes up.
    if (event->isAutoRepeat()) {
        return;
    }
    const int clickKey = clickKeyOf(event->key());
    if (clickKey != 0 && clickKey == m_clickKey) {
        m_clickKey = 0;
        click();
        return;
    }
    // Not QAbstractButton's: it would click on a Space that is not the key that went down.
    QWidget::keyReleaseEvent(event);
}

void PushButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    drawButton(true);
    emit focusGained();
}

void PushButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    drawButton(false);
}

} // namespace trelin::controls
