// The notices of a Linux desktop: the freedesktop.org notification service on the session bus.
#pragma once

#include "app/Notifier.h"

#include <QDBusConnection>
#include <QObject>
#include <map>
#include <optional>

class QDBusPendingCallWatcher;

namespace trelin::app {

inline constexpr const char* NotificationService = "org.freedesktop.Notifications";
inline constexpr const char* NotificationPath = "/org/freedesktop/Notifications";

// Sends each notice with Notify, a new one in the place of the one before, with the "default"
// action, which ActionInvoked reports when the user clicks it. Nothing is shown where the bus
// or the service is missing: the calls are never waited for, and an error reply is dropped.
class DBusNotifier final : public QObject, public Notifier {
    Q_OBJECT

public:
    explicit DBusNotifier(QDBusConnection bus);

    void notify(const DesktopNotice& notice, std::function<void()> clicked) override;

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    // Sends the notice once the service's capabilities are known.
    void send(const DesktopNotice& notice, std::function<void()> clicked);

    QDBusConnection m_bus;
    // Whether the service reads the body as markup, once it said.
    std::optional<bool> m_bodyMarkup;
    // The notices shown and not closed yet, by the service's number for them.
    std::map<uint, std::function<void()>> m_shown;
    uint m_last = 0;
};

} // namespace trelin::app
