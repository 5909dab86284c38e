#include "cli/ConsoleView.h"

#include "platform/Interrupt.h"
#include "view/Captions.h"
#include "view/ReportLines.h"

namespace trelin::cli {
namespace {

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
    const std::string line = view::formatRow(row) + "\n";
    std::fwrite(line.data(), 1, line.size(), m_rowsOut);
    std::fflush(m_rowsOut);
    m_rows.append(std::move(row));
}

void ConsoleView::setTimerEnabled(view::Timer timer, bool enabled) {
    m_timers.setEnabled(timer, enabled, std::chrono::steady_clock::now());
}

void ConsoleView::yield() {
    if (platform::takeInterrupt() && m_handlers.stopRequest) {
        m_handlers.stopRequest();
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_timers.takeDue(view::Timer::Timer1, now) && m_handlers.timer1Tick) {
        m_handlers.timer1Tick();
    }
    if (m_timers.takeDue(view::Timer::Timer2, now) && m_handlers.timer2Tick) {
        m_handlers.timer2Tick();
    }
    if (m_progressIsTerminal && now - m_lastDrawn >= RedrawInterval) {
        m_lastDrawn = now;
        drawProgress();
    }
}

std::optional<std::string> ConsoleView::chooseFolder(std::string_view) {
    return m_folder;
}

void ConsoleView::drawProgress() {
    std::string line("\r");
    line.append(caption(view::Control::lblPercentComplete))
        .append("  ")
        .append(caption(view::Control::lblFileDiperiksa))
        .append("/")
        .append(caption(view::Control::lblTotalFile))
        .append("  ")
        .append(caption(view::Control::status));
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (static_cast<unsigned char>(line[i]) < 0x20) {
            line[i] = '?'; // a name holding a line break must not break the progress line
        }
    }
    line += "\x1b[K";
    std::fputs(line.c_str(), m_progressOut);
    std::fflush(m_progressOut);
    m_progressShown = true;
}

void ConsoleView::clearProgress() {
    if (m_progressShown) {
        std::fputs("\r\x1b[K", m_progressOut);
        std::fflush(m_progressOut);
        m_progressShown = false;
    }
}

} // namespace trelin::cli
