/*
 * Runs a throwaway session bus and a notification object that answers on it. The bus comes first:
 * its constructor starts the daemon and reads the address that later connections need, and its
 * destructor closes those connections before it kills the daemon. The service takes one
 * connection, claims the notification path and name on it, and logs each notice with the number it
 * answered, which a test can then pass back to simulate a click.
 */
#include "FakeNotificationService.h"

#include "app/DBusNotifier.h"

#include <QDBusMessage>

namespace trelin::testing {

PrivateBus::PrivateBus() {
    // Without forking, the daemon stays this object's direct child, so killing the process ends
    // the bus. The printed address arrives on its standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
    // A daemon that cannot start leaves the address empty, which running() reports as false.
    if (!m_daemon.waitForStarted(5000)) {
        return;
    }
    // The address is its first line.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    // Qt keeps bus connections in a table by name, which is why connect() records each name it
    // used.
    for (const auto& name : m_names) {
        QDBusConnection::disconnectFromBus(name);
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect(const QString& name) {
    m_names.push_back(name);
    return QDBusConnection::connectToBus(m_address, name);
}

FakeNotificationService::FakeNotificationService(QDBusConnection bus, bool bodyMarkup)
    : m_bus(std::move(bus)), m_bodyMarkup(bodyMarkup) {
    // The object is exported before the name is claimed, so a client that finds the service also
    // finds its object. If the export fails, the name is not claimed at all.
    m_registered = m_bus.registerObject(QString::fromLatin1(app::NotificationPath), this,
                                        QDBusConnection::ExportAllSlots) &&
                   m_bus.registerService(QString::fromLatin1(app::NotificationService));
}

FakeNotificationService::~FakeNotificationService() {
    m_bus.unregisterService(QString::fromLatin1(app::NotificationService));
    m_bus.unregisterObject(QString::fromLatin1(app::NotificationPath));
}

QStringList FakeNotificationService::GetCapabilities() {
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    if (m_bodyMarkup) {
        capabilities << QStringLiteral("body-markup");
    }
    return capabilities;
}

uint FakeNotificationService::Notify(const QString& appName, uint replacesId,
                                     const QString& appIcon, const QString& summary,
                                     const QString& body, const QStringList& actions,
                                     const QVariantMap& hints, int expireTimeout) {
    // A replaced notice keeps its number; new ones count up from 41, so the first two get 41 and
    // 42.
    const uint id = replacesId != 0 ? replacesId : m_next++;
    calls.push_back(
        {appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

void FakeNotificationService::click(uint id, const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(app::NotificationPath),
                                                     QString::fromLatin1(app::NotificationService),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << action;
    m_bus.send(signal);
}

} // namespace trelin::testing
