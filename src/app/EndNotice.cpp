/*
 * Turns a pair of started() and ended() calls into at most one desktop notice; an end without a
 * start is ignored.
 */
#include "app/EndNotice.h"

#include "controls/DisplayText.h"

namespace trelin::app {

void EndNotice::started() {
    m_started = m_services.clock.steadyNow();
}

void EndNotice::ended(const session::NoticeText& outcome) {
    if (!m_started) {
        return;
    }
    const auto took = m_services.clock.steadyNow() - *m_started;
    // Cleared before the checks, so a short run leaves no start behind.
    m_started.reset();
    if (took <= LongWork || m_services.userInProgram()) {
        return;
    }
    m_services.notifier.notify(
        {controls::displayText(outcome.title), controls::displayText(outcome.body)},
        m_services.bringBack);
}

} // namespace trelin::app
