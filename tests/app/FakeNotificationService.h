// A notification service of the test's own on a private session bus: a dbus-daemon started
// for the test, and an object that answers as a desktop's org.freedesktop.Notifications does,
// keeping every Notify call and sending ActionInvoked when the test clicks.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

namespace trelin::testing {

// The bus: a dbus-daemon of its own, ended with the test.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    // Whether the daemon runs (false where dbus-daemon is not installed).
    bool running() const { return !m_address.isEmpty(); }
    // A new connection of its own to the bus.
    QDBusConnection connect(const QString& name);

private:
    QProcess m_daemon;
    QString m_address;
    std::vector<QString> m_names;
};

// One Notify call as the service received it.
struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
    uint id = 0; // the number the service answered
};

class FakeNotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Registers the service on `bus`; `bodyMarkup`: whether it says it reads the body as markup.
    FakeNotificationService(QDBusConnection bus, bool bodyMarkup);
    // Gives the name up: the bus has no notification service again.
    ~FakeNotificationService() override;
    bool registered() const { return m_registered; }

    // What a user's click on notice `id` sends: ActionInvoked(id, action).
    void click(uint id, const QString& action = QStringLiteral("default"));

    std::vector<NotifyCall> calls;

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);

private:
    QDBusConnection m_bus;
    bool m_bodyMarkup;
    bool m_registered = false;
    uint m_next = 41;
};

} // namespace trelin::testing
