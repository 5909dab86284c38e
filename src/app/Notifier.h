// The desktop's notices: a few words shown outside the program's windows, and what a click on
// one of them does.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace trelin::app {

struct DesktopNotice {
    QString title;
    QString body; // may be empty
};

// The desktop's notification service. A notice is shown without waiting for the desktop; where
// the desktop has no such service nothing is shown and nothing fails. `clicked` runs on the
// window's thread when the user clicks the notice.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(const DesktopNotice& notice, std::function<void()> clicked) = 0;
};

// The notifier of this system's desktop: the freedesktop.org notification service on the
// session bus on Linux, the tray's messages on Windows.
std::unique_ptr<Notifier> desktopNotifier();

} // namespace trelin::app
