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
#include <QShortcutEvent>

namespace trelin::controls {
namespace {

// The two keys that click, as the button remembers the last key that went down. Every other
// key is remembered by its Qt code, which is never 13.
constexpr int EnterKey = 13;
constexpr int SpaceKey = 32;
static_assert(Qt::Key_Space == SpaceKey);

int keyCodeOf(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter ? EnterKey : key;
}

const QColor DisabledCaption(161, 161, 146);

// What screen readers and accessibility tools see of the button.
class AccessibleButton final : public QAccessibleWidget {
public:
    explicit AccessibleButton(PushButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text which) const override {
        if (which == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return button()->plainCaption();
        }
        if (which == QAccessible::Accelerator && !button()->accessKey().isNull()) {
            return QKeySequence(QKeyCombination(Qt::AltModifier,
                                                static_cast<Qt::Key>(
                                                    button()->accessKey().toUpper().unicode())))
                .toString(QKeySequence::NativeText);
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

PushButton::PushButton(const QString& caption, QWidget* parent)
    : QWidget(parent), m_caption(caption) {
    setFocusPolicy(Qt::StrongFocus);
    // Moves with no button held let hover start again when the button is enabled, or a press
    // released, under a pointer that has not left it.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    updateAccessKey();
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleButton);
        return true;
    }();
    Q_UNUSED(accessible);
}

void PushButton::setCaption(const QString& caption) {
    m_caption = caption;
    drawButton(0);
    updateAccessKey();
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
}

QString PushButton::plainCaption() const {
    QString plain;
    plain.reserve(m_caption.size());
    for (qsizetype i = 0; i < m_caption.size(); ++i) {
        if (m_caption[i] == QLatin1Char('&') && i + 1 < m_caption.size()) {
            ++i;
        }
        plain.append(m_caption[i]);
    }
    return plain;
}

void PushButton::click() {
    if (isEnabled()) {
        m_LastPress = LeftPress;
        clickSteps();
    }
}

void PushButton::setTextColor(const QColor& colour) {
    m_textColor = colour;
    drawButton(0);
}

void PushButton::setHoverTextColor(const QColor& colour) {
    m_hoverTextColor = colour;
}

void PushButton::drawButton(int pressRequest) {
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
    } else if (pressRequest == 1 && m_LastPress == LeftPress) {
        DrawPressedFace(m_surface, background);
        DrawFrame(m_surface);
    } else {
        DrawNormalFace(m_surface, background);
        if (m_hoverOn) {
            DrawHoverHighlight(m_surface);
        } else if (m_hasFocus) {
            DrawFocusHighlight(m_surface);
        }
        DrawFrame(m_surface);
    }
    const QColor& text = !ownEnabled ? DisabledCaption : m_hoverOn ? m_hoverTextColor : m_textColor;
    DrawCaption(m_surface, m_caption, font(), text);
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

void PushButton::updateAccessKey() {
    if (m_shortcutId != 0) {
        releaseShortcut(m_shortcutId);
        m_shortcutId = 0;
    }
    m_accessKey = accessKeyOf(m_caption);
    if (!m_accessKey.isNull()) {
        const auto key = static_cast<Qt::Key>(m_accessKey.toUpper().unicode());
        m_shortcutId = grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, key)));
    }
}

bool PushButton::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut &&
        static_cast<QShortcutEvent*>(event)->shortcutId() == m_shortcutId && m_shortcutId != 0) {
        click();
        return true;
    }
    return QWidget::event(event);
}

void PushButton::paintEvent(QPaintEvent*) {
    if (m_surface.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_surface);
}

void PushButton::resizeEvent(QResizeEvent*) {
    drawButton(0);
}

void PushButton::showEvent(QShowEvent*) {
    // The pointer may have left while the window was away, and no leave comes for that.
    if (m_hoverOn && !underMouse()) {
        endHover();
        return;
    }
    drawButton(0);
}

void PushButton::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A window that hides under the pointer brings its buttons no leave: whatever the pointer
    // does meanwhile, the button comes back without the hover glow and with no press pending.
    m_clickArmed = false;
    pointerOff();
}

void PushButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        m_clickArmed = false;
        m_MoveLatch = 0;
        // A button that stops taking input is no longer under the pointer as far as hover goes.
        if (!isEnabled() && m_hoverOn) {
            endHover();
        } else {
            drawButton(0);
        }
        break;
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        drawButton(0);
        break;
    default:
        break;
    }
}

void PushButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // A press held while entering belongs to another widget; its release brings a new enter.
    if (isEnabled() && QGuiApplication::mouseButtons() == Qt::NoButton) {
        pointerOver(Qt::NoButton);
    }
}

void PushButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    pointerOff();
}

bool PushButton::isPointOver(QPoint point) const {
    return rect().contains(point) && (mask().isEmpty() || mask().contains(point));
}

void PushButton::pointerOver(Qt::MouseButtons buttons) {
    if (m_MoveLatch == 1) {
        return;
    }
    m_MoveLatch = 1;
    if (buttons == Qt::NoButton) {
        if (!m_hoverOn) {
            m_hoverOn = true;
            drawButton(0);
            emit pointerEntered();
        }
        return;
    }
    // A left press dragged back over the button shows the pressed face again.
    const bool hover = m_hoverOn;
    m_hoverOn = true;
    drawButton(1);
    m_hoverOn = hover;
}

void PushButton::pointerOff() {
    const bool wasOver = m_MoveLatch == 1;
    m_MoveLatch = 0;
    if (m_hoverOn) {
        endHover();
    } else if (wasOver) {
        drawButton(0);
    }
}

void PushButton::endHover() {
    m_hoverOn = false;
    m_MoveLatch = 0;
    drawButton(0);
    emit pointerLeft();
}

void PushButton::press(int button) {
    m_LastPress = button;
    update();
    if (button != RightPress) {
        drawButton(1);
    }
}

void PushButton::clickSteps() {
    drawButton(0);
    update();
    emit clicked();
}

void PushButton::mousePressEvent(QMouseEvent* event) {
    switch (event->button()) {
    case Qt::LeftButton:
        m_clickArmed = true;
        press(LeftPress);
        break;
    case Qt::RightButton:
        press(RightPress);
        break;
    case Qt::MiddleButton:
        press(MiddlePress);
        break;
    default:
        event->ignore();
        break;
    }
}

void PushButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    // The second press of a quick pair looks and grabs like a press but never arms a Click.
    if (m_LastPress == LeftPress) {
        press(LeftPress);
    }
}

void PushButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool left = event->button() == Qt::LeftButton;
    const bool click = left && m_clickArmed && isPointOver(event->position().toPoint());
    if (left) {
        m_clickArmed = false;
    }
    drawButton(0);
    update();
    m_MoveLatch = 0;
    if (click && m_LastPress == LeftPress) {
        clickSteps();
    }
}

void PushButton::mouseMoveEvent(QMouseEvent* event) {
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons != Qt::NoButton && buttons != Qt::LeftButton) {
        return;
    }
    if (isPointOver(event->position().toPoint())) {
        pointerOver(buttons);
    } else {
        pointerOff();
    }
}

void PushButton::keyPressEvent(QKeyEvent* event) {
    m_LastKeyCode = keyCodeOf(event->key());
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        drawButton(1);
        break;
    // The arrows walk the window's tab order, which lets a row of buttons be used like a menu.
    case Qt::Key_Left:
    case Qt::Key_Right:
        focusNextChild();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        focusPreviousChild();
        break;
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
    const int code = keyCodeOf(event->key());
    if ((code == EnterKey || code == SpaceKey) && code == m_LastKeyCode) {
        m_LastPress = LeftPress;
        clickSteps();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void PushButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_hasFocus = true;
    drawButton(1);
    emit focusGained();
}

void PushButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_hasFocus = false;
    drawButton(0);
}

} // namespace trelin::controls
