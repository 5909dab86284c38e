#include "app/TrayNotifier.h"

#include "controls/Artwork.h"

#include <QSystemTrayIcon>

namespace trelin::app {

std::unique_ptr<Notifier> desktopNotifier() {
    return std::make_unique<TrayNotifier>();
}

void TrayNotifier::notify(const DesktopNotice& notice, std::function<void()> clicked) {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) {
        return;
    }
    if (m_icon == nullptr) {
        m_icon = new QSystemTrayIcon(controls::programIcon(), this);
        m_icon->setToolTip(QStringLiteral("Trelin Antivirus"));
        connect(m_icon, &QSystemTrayIcon::messageClicked, this, [this] {
            if (m_clicked) {
                m_clicked();
            }
        });
    }
    m_clicked = std::move(clicked);
    m_icon->show();
    // The message is shown only with some text: a notice that says it all in its title has
    // the program's name above it.
    if (notice.body.isEmpty()) {
        m_icon->showMessage(QStringLiteral("Trelin Antivirus"), notice.title);
    } else {
        m_icon->showMessage(notice.title, notice.body);
    }
}

} // namespace trelin::app
