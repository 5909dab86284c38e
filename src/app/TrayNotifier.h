// The notices of Windows: a message of the program's icon in the notification area.
#pragma once

#include "app/Notifier.h"

#include <QObject>

class QSystemTrayIcon;

namespace trelin::app {

// Shows the program's icon in the notification area at the first notice and a message beside
// it; a click on the message runs the last notice's `clicked`. Nothing where there is no
// notification area.
class TrayNotifier final : public QObject, public Notifier {
    Q_OBJECT

public:
    void notify(const DesktopNotice& notice, std::function<void()> clicked) override;

private:
    QSystemTrayIcon* m_icon = nullptr;
    std::function<void()> m_clicked;
};

} // namespace trelin::app
