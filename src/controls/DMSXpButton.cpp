#include "controls/DMSXpButton.h"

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
    explicit AccessibleButton(DMSXpButton* button)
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
    DMSXpButton* button() const { return static_cast<DMSXpButton*>(widget()); }
};

QAccessibleInterface* accessibleButton(const QString& className, QObject* object) {
    if (className == QLatin1String(DMSXpButton::staticMetaObject.className()) &&
        object != nullptr && object->isWidgetType()) {
        return new AccessibleButton(static_cast<DMSXpButton*>(object));
    }
    return nullptr;
}

} // namespace

DMSXpButton::DMSXpButton(QWidget* parent) : DMSXpButton(QString(), parent) {}

DMSXpButton::DMSXpButton(const QString& caption, QWidget* parent)
    : QWidget(parent), m_Caption(caption) {
    setFocusPolicy(Qt::StrongFocus);
    // Moves with no button held let hover start again when the button is enabled, or a press
    // released, under a pointer that has not left it.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    UpdateAccessKey();
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleButton);
        return true;
    }();
    Q_UNUSED(accessible);
}

void DMSXpButton::setCaption(const QString& caption) {
    m_Caption = caption;
    DrawButton(0);
    UpdateAccessKey();
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
}

QString DMSXpButton::plainCaption() const {
    QString plain;
    plain.reserve(m_Caption.size());
    for (qsizetype i = 0; i < m_Caption.size(); ++i) {
        if (m_Caption[i] == QLatin1Char('&') && i + 1 < m_Caption.size()) {
            ++i;
        }
        plain.append(m_Caption[i]);
    }
    return plain;
}

void DMSXpButton::click() {
    if (isEnabled()) {
        m_LastPress = LeftPress;
        clickSteps();
    }
}

void DMSXpButton::setForeColor(const QColor& colour) {
    m_ForeColor = colour;
    DrawButton(0);
}

void DMSXpButton::setForeHover(const QColor& colour) {
    m_ForeHover = colour;
}

void DMSXpButton::DrawButton(int pressRequest) {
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
        if (m_HoverOn) {
            DrawHoverHighlight(m_surface);
        } else if (m_HasFocus) {
            DrawFocusHighlight(m_surface);
        }
        DrawFrame(m_surface);
    }
    const QColor& text = !ownEnabled ? DisabledCaption : m_HoverOn ? m_ForeHover : m_ForeColor;
    DrawCaption(m_surface, m_Caption, font(), text);
    ApplyWindowShape();
}

void DMSXpButton::ApplyWindowShape() {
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

void DMSXpButton::UpdateAccessKey() {
    if (m_shortcutId != 0) {
        releaseShortcut(m_shortcutId);
        m_shortcutId = 0;
    }
    m_accessKey = accessKeyOf(m_Caption);
    if (!m_accessKey.isNull()) {
        const auto key = static_cast<Qt::Key>(m_accessKey.toUpper().unicode());
        m_shortcutId = grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, key)));
    }
}

bool DMSXpButton::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut &&
        static_cast<QShortcutEvent*>(event)->shortcutId() == m_shortcutId && m_shortcutId != 0) {
        click();
        return true;
    }
    return QWidget::event(event);
}

void DMSXpButton::paintEvent(QPaintEvent*) {
    if (m_surface.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_surface);
}

void DMSXpButton::resizeEvent(QResizeEvent*) {
    DrawButton(0);
}

void DMSXpButton::showEvent(QShowEvent*) {
    // The pointer may have left while the window was away, and no leave comes for that.
    if (m_HoverOn && !underMouse()) {
        endHover();
        return;
    }
    DrawButton(0);
}

void DMSXpButton::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A window that hides under the pointer brings its buttons no leave: whatever the pointer
    // does meanwhile, the button comes back without the hover glow and with no press pending.
    m_clickArmed = false;
    pointerOff();
}

void DMSXpButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        m_clickArmed = false;
        m_MoveLatch = 0;
        // A button that stops taking input is no longer under the pointer as far as hover goes.
        if (!isEnabled() && m_HoverOn) {
            endHover();
        } else {
            DrawButton(0);
        }
        break;
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        DrawButton(0);
        break;
    default:
        break;
    }
}

void DMSXpButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // A press held while entering belongs to another widget; its release brings a new enter.
    if (isEnabled() && QGuiApplication::mouseButtons() == Qt::NoButton) {
        pointerOver(Qt::NoButton);
    }
}

void DMSXpButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    pointerOff();
}

bool DMSXpButton::isPointOver(QPoint point) const {
    return rect().contains(point) && (mask().isEmpty() || mask().contains(point));
}

void DMSXpButton::pointerOver(Qt::MouseButtons buttons) {
    if (m_MoveLatch == 1) {
        return;
    }
    m_MoveLatch = 1;
    if (buttons == Qt::NoButton) {
        if (!m_HoverOn) {
            m_HoverOn = true;
            DrawButton(0);
            emit MouseOver();
        }
        return;
    }
    // A left press dragged back over the button shows the pressed face again.
    const bool hover = m_HoverOn;
    m_HoverOn = true;
    DrawButton(1);
    m_HoverOn = hover;
}

void DMSXpButton::pointerOff() {
    const bool wasOver = m_MoveLatch == 1;
    m_MoveLatch = 0;
    if (m_HoverOn) {
        endHover();
    } else if (wasOver) {
        DrawButton(0);
    }
}

void DMSXpButton::endHover() {
    m_HoverOn = false;
    m_MoveLatch = 0;
    DrawButton(0);
    emit MouseOut();
}

void DMSXpButton::press(int button) {
    m_LastPress = button;
    update();
    if (button != RightPress) {
        DrawButton(1);
    }
}

void DMSXpButton::clickSteps() {
    DrawButton(0);
    update();
    emit Click();
}

void DMSXpButton::mousePressEvent(QMouseEvent* event) {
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

void DMSXpButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    // The second press of a quick pair looks and grabs like a press but never arms a Click.
    if (m_LastPress == LeftPress) {
        press(LeftPress);
    }
}

void DMSXpButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool left = event->button() == Qt::LeftButton;
    const bool click = left && m_clickArmed && isPointOver(event->position().toPoint());
    if (left) {
        m_clickArmed = false;
    }
    DrawButton(0);
    update();
    m_MoveLatch = 0;
    if (click && m_LastPress == LeftPress) {
        clickSteps();
    }
}

void DMSXpButton::mouseMoveEvent(QMouseEvent* event) {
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

void DMSXpButton::keyPressEvent(QKeyEvent* event) {
    m_LastKeyCode = keyCodeOf(event->key());
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        DrawButton(1);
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

void DMSXpButton::keyReleaseEvent(QKeyEvent* event) {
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

void DMSXpButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_HasFocus = true;
    DrawButton(1);
    emit FocusIn();
}

void DMSXpButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_HasFocus = false;
    DrawButton(0);
}

} // namespace trelin::controls
