/*
 * Shows a running scan on a terminal by polling: setters only store captions and timer states, and
 * yield() turns them into handler calls and, at intervals, a redrawn progress line. Rows and
 * unreadable entries are lasting lines, so both wipe the progress line first, and a later yield()
 * draws it again. m_progressShown ties the two sides together by telling clearProgress() whether
 * there is a line to wipe.
 */
#include "cli/ConsoleView.h"

#include "platform/Interrupt.h"
#include "view/Captions.h"
#include "view/ReportLines.h"

namespace trelin::cli {
namespace {

// Caps the drawing at about ten times a second, however often yield() is called.
constexpr auto RedrawInterval = std::chrono::milliseconds(100);

} // namespace

ConsoleView::ConsoleView(std::FILE* rowsOut, std::FILE* progressOut, bool progressIsTerminal)
    : m_rowsOut(rowsOut), m_progressOut(progressOut), m_progressIsTerminal(progressIsTerminal) {}

std::string ConsoleView::caption(view::Control control) const {
    return m_captions.get(control);
}

void ConsoleView::setCaption(view::Control control, std::string_view text) {
    m_captions.set(control, text);
}

void ConsoleView::appendRow(view::DetectionRow row) {
    clearProgress();
    if (m_rowsOut != nullptr) {
        // The text is made before the row is moved into m_rows; after that move `row` can no
        // longer be read. The row is kept even without an output, so rowCount() and row() still
        // know it.
        const std::string line = view::formatRow(row) + "\n";
        std::fwrite(line.data(), 1, line.size(), m_rowsOut);
        std::fflush(m_rowsOut);
    }
    m_rows.append(std::move(row));
}

void ConsoleView::noteUnreadable(view::UnreadableEntry entry) {
    clearProgress();
    // Appended piece by piece: GCC 12 at -O3 takes "literal" + temporary for an overlapping copy.
    std::string line = "trelin-scan: ";
    line.append(view::escapedPath(entry.path))
        .append(": tidak dapat dibaca, ")
        .append(entry.reason)
        .append("\n");
    std::fwrite(line.data(), 1, line.size(), m_progressOut);
    std::fflush(m_progressOut);
}

void ConsoleView::setTimerEnabled(view::Timer timer, bool enabled) {
    m_timers.setEnabled(timer, enabled, std::chrono::steady_clock::now());
}

void ConsoleView::yield() {
    // takeInterrupt() stands first in the condition, so it is asked at each yield, whether or not
    // a handler is set. The same holds for takeDue() below.
    if (platform::takeInterrupt() && m_handlers.stopRequest) {
        m_handlers.stopRequest();
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_timers.takeDue(view::Timer::ElapsedClock, now) && m_handlers.elapsedClockTick) {
        m_handlers.elapsedClockTick();
    }
    if (m_timers.takeDue(view::Timer::Banner, now) && m_handlers.bannerTick) {
        m_handlers.bannerTick();
    }
    // Drawing comes last, so captions set by the ticks above show in the same redraw. Drawn at 0
    // ms, the line stays as it is for yields at 40 and 90 ms and is redrawn by the first one at
    // 100 ms or later.
    if (m_progressIsTerminal && now - m_lastDrawn >= RedrawInterval) {
        m_lastDrawn = now;
        drawProgress();
    }
}

void ConsoleView::drawProgress() {
    // The status shows the file at hand: its name is escaped as in the rows, so that no byte of
    // it can break the line or command the terminal.
    std::string line("\r");
    line.append(caption(view::Control::PercentComplete))
        .append("  ")
        .append(caption(view::Control::ExaminedCount))
        .append("/")
        .append(caption(view::Control::TotalCount))
        .append("  ")
        .append(view::escapedPath(caption(view::Control::Status)))
        .append("\x1b[K");
    // No newline is written, so the next "\r" returns to the same line; the closing erase sequence
    // removes the tail of a longer line drawn before.
    std::fputs(line.c_str(), m_progressOut);
    std::fflush(m_progressOut);
    m_progressShown = true;
}

void ConsoleView::clearProgress() {
    // Without a terminal nothing is ever drawn, the flag stays false and no control sequence gets
    // into a redirected stream.
    if (m_progressShown) {
        std::fputs("\r\x1b[K", m_progressOut);
        std::fflush(m_progressOut);
        m_progressShown = false;
    }
}

} // namespace trelin::cli
