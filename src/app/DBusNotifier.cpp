/*
 * Shows notices through session bus calls whose replies arrive in watchers on the event loop, so
 * notify() returns before the desktop has answered. A notice that finds the capabilities unknown
 * asks for them first and is sent from that reply; later ones go straight to send(). The number in
 * each Notify reply ties the service's two signals to the stored callbacks: ActionInvoked looks
 * one up, NotificationClosed drops it.
 */
#include "app/DBusNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace trelin::app {
namespace {

const QString Interface = QString::fromLatin1(NotificationService);
// The action the service runs for a click on the notice itself.
const QString DefaultAction = QStringLiteral("default");
// The desktop entry's name, which is also the icon's (data/desktop).
const QString DesktopEntry = QStringLiteral("example.trelin.Antivirus");

QDBusMessage call(const char* method) {
    return QDBusMessage::createMethodCall(Interface, QString::fromLatin1(NotificationPath),
                                          Interface, QString::fromLatin1(method));
}

} // namespace

std::unique_ptr<Notifier> desktopNotifier() {
    return std::make_unique<DBusNotifier>(QDBusConnection::sessionBus());
}

DBusNotifier::DBusNotifier(QDBusConnection bus) : m_bus(std::move(bus)) {
    if (!m_bus.isConnected()) {
        return;
    }
    const QString path = QString::fromLatin1(NotificationPath);
    m_bus.connect(Interface, path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(uint, QString)));
    m_bus.connect(Interface, path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
}

void DBusNotifier::notify(const DesktopNotice& notice, std::function<void()> clicked) {
    if (!m_bus.isConnected()) {
        return;
    }
    // Tests whether an answer is stored, not what it says: a stored false also goes straight to
    // send().
    if (m_bodyMarkup) {
        send(notice, std::move(clicked));
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call("GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice, clicked = std::move(clicked)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> capabilities = *finished;
                // On an error m_bodyMarkup stays empty, so the next notice asks again.
                if (capabilities.isError()) {
                    return; // no service: no notice
                }
                m_bodyMarkup = capabilities.value().contains(QStringLiteral("body-markup"));
                send(notice, clicked);
            });
}

// Runs only once m_bodyMarkup holds a value, which both paths through notify() see to.
void DBusNotifier::send(const DesktopNotice& notice, std::function<void()> clicked) {
    // A service that reads markup would take a "<" or "&" of a folder's name for it.
    const QString body = *m_bodyMarkup ? notice.body.toHtmlEscaped() : notice.body;
    QDBusMessage message = call("Notify");
    // Notify fixes the order and the D-Bus types of these arguments. m_last is the notice to
    // replace, 0 for none; the actions are pairs of key and label; -1 leaves the time on screen to
    // the service.
    message << QStringLiteral("Trelin Antivirus") << m_last << DesktopEntry << notice.title << body
            << QStringList{DefaultAction, QStringLiteral("Tampilkan")}
            << QVariantMap{{QStringLiteral("desktop-entry"), DesktopEntry}} << qint32{-1};
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, clicked = std::move(clicked)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> id = *finished;
                if (id.isError()) {
                    return;
                }
                // The new notice took the place of the one before.
                m_shown.erase(m_last);
                // With 7 stored and 8 answered, the entry of 7 is gone and only 8 can be clicked;
                // the same number again just gets the new callback.
                m_last = id.value();
                m_shown[m_last] = clicked;
            });
}

void DBusNotifier::actionInvoked(uint id, const QString& action) {
    // Every client of the service hears of every click: only our own notices count.
    const auto shown = m_shown.find(id);
    if (shown == m_shown.end() || action != DefaultAction) {
        return;
    }
    // A copy, so the function stays alive while it runs even if its map entry is erased meanwhile.
    const auto clicked = shown->second;
    if (clicked) {
        clicked();
    }
}

void DBusNotifier::notificationClosed(uint id, uint /*reason*/) {
    m_shown.erase(id);
    // The next notice then has none to replace and is sent with 0.
    if (id == m_last) {
        m_last = 0;
    }
}

} // namespace trelin::app
