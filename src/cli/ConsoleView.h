#pragma once

#include "view/AntivirusView.h"
#include "view/CaptionStore.h"
#include "view/DetectionRows.h"
#include "view/PolledTimers.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace trelin::cli {

// The main window's view for the terminal. Rows go to stdout as they are appended (nowhere
// without a `rowsOut`), entries that
// cannot be read to stderr; the
// percentage, the counters and the status line are drawn on one line of stderr when it is a
// terminal. Each yield serves the stop request (a Ctrl-C caught by platform::catchInterrupt) and
// the ticks of the two timers.
class ConsoleView : public view::AntivirusView {
public:
    struct Handlers {
        std::function<void()> stopRequest; // a Ctrl-C
        std::function<void()> elapsedClockTick;
        std::function<void()> bannerTick;
    };

    ConsoleView(std::FILE* rowsOut, std::FILE* progressOut, bool progressIsTerminal);

    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

    std::string caption(view::Control control) const override;
    void setCaption(view::Control control, std::string_view text) override;
    void setEnabled(view::Control, bool) override {}
    void clearRows() override { m_rows.clear(); }
    void appendRow(view::DetectionRow row) override;
    std::size_t rowCount() const override { return m_rows.size(); }
    const view::DetectionRow* row(std::size_t position) const override {
        return m_rows.at(position);
    }
    bool removeRow(std::size_t position) override { return m_rows.removeAt(position); }
    // Each on its own line of stderr, as it is met.
    void clearUnreadable() override {}
    void noteUnreadable(view::UnreadableEntry entry) override;
    void setProgress(int value) override { m_progress = value; }
    void setTimerEnabled(view::Timer timer, bool enabled) override;
    void yield() override;
    void beep() override {} // a console front end keeps quiet

    // Removes the progress line, before the final report.
    void clearProgress();

private:
    void drawProgress();

    std::FILE* m_rowsOut;
    std::FILE* m_progressOut;
    bool m_progressIsTerminal;
    Handlers m_handlers;
    view::CaptionStore m_captions;
    view::DetectionRows m_rows;
    int m_progress = 0;
    view::PolledTimers m_timers;
    std::chrono::steady_clock::time_point m_lastDrawn{};
    bool m_progressShown = false;
};

} // namespace trelin::cli
