#include "cli/ConsoleView.h"

#include "engine/Captions.h"
#include "platform/Interrupt.h"
#include "platform/Paths.h"

namespace trelin::cli {
namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);

std::size_t indexOf(engine::Control control) {
    return static_cast<std::size_t>(control);
}

} // namespace

std::string formatRow(const engine::DetectionRow& row) {
    std::string line = row.virusName;
    line.push_back('\t');
    for (const char c : row.path) {
        switch (c) {
        case '\t':
            line.append("\\t");
            break;
        case '\r':
            line.append("\\r");
            break;
        case '\n':
            line.append("\\n");
            break;
        case '\\':
            // On Windows a backslash is always the separator: no name can hold one, nor a TAB,
            // CR or LF, so the path is written as the system writes it.
            if (platform::PathSeparator == '\\') {
                line.push_back(c);
            } else {
                line.append("\\\\");
            }
            break;
        default:
            line.push_back(c);
        }
    }
    line.push_back('\t');
    line.append(std::to_string(row.size));
    line.push_back('\t');
    line.append(row.remark);
    return line;
}

ConsoleView::ConsoleView(std::string folder, std::FILE* rowsOut, std::FILE* progressOut,
                         bool progressIsTerminal)
    : m_folder(std::move(folder)), m_rowsOut(rowsOut), m_progressOut(progressOut),
      m_progressIsTerminal(progressIsTerminal) {
    for (std::size_t i = 0; i < m_captions.size(); ++i) {
        m_captions[i] = engine::initialCaption(static_cast<engine::Control>(i));
    }
}

std::string ConsoleView::caption(engine::Control control) const {
    return m_captions[indexOf(control)];
}

void ConsoleView::setCaption(engine::Control control, std::string_view text) {
    m_captions[indexOf(control)].assign(text);
}

void ConsoleView::appendRow(engine::DetectionRow row) {
    clearProgress();
    const std::string line = formatRow(row) + "\n";
    std::fwrite(line.data(), 1, line.size(), m_rowsOut);
    std::fflush(m_rowsOut);
    m_rows.append(std::move(row));
}

void ConsoleView::setTimerEnabled(engine::Timer timer, bool enabled) {
    m_timers.setEnabled(timer, enabled, std::chrono::steady_clock::now());
}

void ConsoleView::yield() {
    if (platform::takeInterrupt() && m_handlers.stopRequest) {
        m_handlers.stopRequest();
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_timers.takeDue(engine::Timer::Timer1, now) && m_handlers.timer1Tick) {
        m_handlers.timer1Tick();
    }
    if (m_timers.takeDue(engine::Timer::Timer2, now) && m_handlers.timer2Tick) {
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
    line.append(caption(engine::Control::lblPercentComplete))
        .append("  ")
        .append(caption(engine::Control::lblFileDiperiksa))
        .append("/")
        .append(caption(engine::Control::lblTotalFile))
        .append("  ")
        .append(caption(engine::Control::status));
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
