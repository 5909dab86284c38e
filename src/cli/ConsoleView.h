#pragma once

#include "engine/AntivirusView.h"
#include "engine/DetectionRows.h"
#include "engine/PolledTimers.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace trelin::cli {

// The main window's view for the terminal. Rows go to stdout as they are appended; the
// percentage, the counters and the status line are drawn on one line of stderr when it is a
// terminal. Each yield serves the stop request (a Ctrl-C caught by platform::catchInterrupt) and
// the ticks of the two timers.
class ConsoleView : public engine::AntivirusView {
public:
    struct Handlers {
        std::function<void()> stopRequest; // a press of cmdScan
        std::function<void()> timer1Tick;
        std::function<void()> timer2Tick;
    };

    ConsoleView(std::string folder, std::FILE* rowsOut, std::FILE* progressOut,
                bool progressIsTerminal);

    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

    std::string caption(engine::Control control) const override;
    void setCaption(engine::Control control, std::string_view text) override;
    void setEnabled(engine::Control, bool) override {}
    void clearRows() override { m_rows.clear(); }
    void appendRow(engine::DetectionRow row) override;
    std::size_t rowCount() const override { return m_rows.size(); }
    std::optional<std::string_view> rowPath(std::size_t position) const override {
        return m_rows.pathAt(position);
    }
    bool removeRow(std::size_t position) override { return m_rows.removeAt(position); }
    void setProgress(int value) override { m_progress = value; }
    void setTimerEnabled(engine::Timer timer, bool enabled) override;
    void yield() override;
    void beep() override {} // a console front end keeps quiet
    std::optional<std::string> chooseFolder(std::string_view prompt) override;

    // Removes the progress line, before the final report.
    void clearProgress();

private:
    void drawProgress();

    std::string m_folder;
    std::FILE* m_rowsOut;
    std::FILE* m_progressOut;
    bool m_progressIsTerminal;
    Handlers m_handlers;
    std::array<std::string, engine::ControlCount> m_captions;
    engine::DetectionRows m_rows;
    int m_progress = 0;
    engine::PolledTimers m_timers;
    std::chrono::steady_clock::time_point m_lastDrawn{};
    bool m_progressShown = false;
};

// A row as one line: name, path, size and remark separated by TABs. In the path a TAB, CR, LF
// and backslash are written \t, \r, \n and \\, so that every row stays one line; on Windows,
// where the backslash is the separator, it stays as it is.
std::string formatRow(const engine::DetectionRow& row);

} // namespace trelin::cli
