// The notice at the end of a long scan or action, for a user who went to another program.
#pragma once

#include "app/Notifier.h"
#include "platform/Clock.h"
#include "session/NoticeText.h"

#include <chrono>
#include <functional>
#include <optional>

namespace trelin::app {

// Work that takes longer than this is worth a notice when it ends.
inline constexpr std::chrono::seconds LongWork{10};

// Times a scan or an action of the main window by the steady clock, and when it took longer
// than LongWork and the user is not in a window of the program as it ends, tells its outcome in
// a desktop notice whose click brings the main window back.
class EndNotice {
public:
    struct Services {
        Notifier& notifier;
        platform::Clock& clock;
        // Whether the user is in the main window or one of its own windows.
        std::function<bool()> userInProgram;
        // Raises and activates the main window.
        std::function<void()> bringBack;
    };

    explicit EndNotice(Services services) : m_services(std::move(services)) {}

    // The work starts now.
    void started();
    // It ended, with these words on the status line.
    void ended(const session::NoticeText& outcome);

private:
    Services m_services;
    std::optional<std::chrono::steady_clock::time_point> m_started;
};

} // namespace trelin::app
