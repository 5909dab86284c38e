/*
 * Turns one scan into what a view shows. present() resets the window, passes this object to the
 * engine as its observer, and writes the outcome from the summary the engine returns. In between,
 * the engine's callbacks move the counts, the percentage and the rows, while timer ticks from
 * outside drive the banner and the elapsed time. Callbacks and ticks share the members that
 * started() resets, so it has to run before the engine does.
 */
#include "session/ScanPresenter.h"

#include "engine/StatusText.h"
#include "platform/Paths.h"
#include "session/ActionMessages.h"
#include "session/ScanMessages.h"
#include "view/Captions.h"
#include "view/Percentage.h"

namespace trelin::session {

using view::Control;
using view::Timer;

engine::ScanSummary ScanPresenter::present(engine::ScanEngine& engine, const std::string& folder,
                                           const engine::StopToken& stop,
                                           engine::ScanObserver* also) {
    return present(engine, std::vector<std::string>{folder}, stop, also);
}

engine::ScanSummary ScanPresenter::present(engine::ScanEngine& engine,
                                           const std::vector<std::string>& targets,
                                           const engine::StopToken& stop,
                                           engine::ScanObserver* also,
                                           const engine::ScanScope& scope) {
    started();
    // Set before the engine runs because detected() and unreadable() forward through it. It is
    // cleared afterwards since the observer belongs to the caller and may be gone once present()
    // has returned.
    m_also = also;
    auto summary = engine.scan(targets, scope, *this, stop);
    m_also = nullptr;
    finished(summary);
    return summary;
}

void ScanPresenter::started() {
    m_found = 0;
    m_foundShown = 0;
    m_percentage = 0;
    m_view.clearRows();
    m_view.setCaption(Control::PercentComplete, view::percentCaption(0));
    m_view.setProgress(0);
    m_view.setCaption(Control::ScanButton, view::StopCaption);
    m_view.setEnabled(Control::DeleteButton, false);
    m_view.setEnabled(Control::MenuButton, false);
    m_view.setEnabled(Control::QuarantineButton, false);
    m_view.setCaption(Control::ExaminedCount, "0");
    m_view.setCaption(Control::TotalCount, "0");
    m_view.setCaption(Control::FoundCount, "0");
    m_view.clearUnreadable();
    // The banner runs while the files are counted, the clock through both passes.
    m_view.setTimerEnabled(Timer::Banner, true);
    m_banner.reset();
    // The start is read before the clock's timer is enabled, so a tick measures from this scan and
    // not from the one before.
    m_started = m_now();
    m_view.setTimerEnabled(Timer::ElapsedClock, true);
}

// The banner stops here because its ticks write the same Status caption as examining() and would
// overwrite the file being shown.
void ScanPresenter::counted(std::uint64_t files) {
    m_view.setTimerEnabled(Timer::Banner, false);
    view::setCaptionNumber(m_view, Control::TotalCount, files);
}

void ScanPresenter::examining(std::string_view folder, std::size_t folderCharacters,
                              std::string_view name) {
    m_view.setCaption(Control::Status,
                      engine::statusText(folder, folderCharacters, name, platform::PathSeparator));
}

void ScanPresenter::examined(std::uint64_t examined, std::uint64_t counted) {
    // The count of detections rises once the file's programs are stopped, before the examined
    // one does.
    if (m_foundShown != m_found) {
        m_foundShown = m_found;
        view::setCaptionNumber(m_view, Control::FoundCount, m_found);
    }
    view::setCaptionNumber(m_view, Control::ExaminedCount, examined);
    // Without a result the last percentage stays. 50 examined of 200 counted gives 25; 12 of 10
    // gives 120, which leaves the bar and its caption as they were.
    if (const auto now =
            view::roundedPercentage(static_cast<double>(examined), static_cast<double>(counted))) {
        m_percentage = *now;
    }
    // More files than were counted (added between the passes) never show more than 100 %.
    if (m_percentage <= 100) {
        m_view.setProgress(m_percentage);
        m_view.setCaption(Control::PercentComplete, view::percentCaption(m_percentage));
    }
}

// Only m_found rises here; the found caption waits for examined(), so two rows between two of its
// calls take it from 0 to 2 in one write.
void ScanPresenter::detected(const view::DetectionRow& row) {
    m_view.appendRow(row);
    ++m_found;
    if (m_also != nullptr) {
        m_also->detected(row);
    }
}

void ScanPresenter::unreadable(const view::UnreadableEntry& entry) {
    m_view.noteUnreadable(entry);
    if (m_also != nullptr) {
        m_also->unreadable(entry);
    }
}

// The timers go off before the outcome is written, so that no banner tick replaces it. The found
// count comes from the summary, which also covers rows that no examined() call followed.
void ScanPresenter::finished(const engine::ScanSummary& summary) {
    m_view.setTimerEnabled(Timer::ElapsedClock, false);
    m_view.setTimerEnabled(Timer::Banner, false);
    view::setCaptionNumber(m_view, Control::FoundCount, summary.found);
    m_view.setCaption(Control::ScanButton, view::ScanCaption);
    m_view.setEnabled(Control::MenuButton, true);
    m_view.setEnabled(Control::DeleteButton, true);
    m_view.setEnabled(Control::QuarantineButton, true);
    m_view.setCaption(Control::Status, outcomeText(summary));
    // A stopped scan empties the bar and stays silent even with detections; a completed one beeps
    // only when something was found.
    if (summary.stopped) {
        m_view.setProgress(0);
    } else if (summary.found > 0) {
        m_view.beep();
    }
}

void ScanPresenter::stopRequested() {
    m_view.setCaption(Control::ScanButton, view::ScanCaption);
}

void ScanPresenter::acted(const response::ActionReport& report) {
    m_view.setCaption(Control::Status, actionStatusText(report));
}

// Ticks at 2.98 s and 4.02 s show 3 and 4, where cutting off the fraction would show 2 and then 4.
void ScanPresenter::elapsedClockTick() {
    // Rounded: a timer of a second may fall due a little early or late.
    m_view.setCaption(
        Control::ElapsedTime,
        engine::elapsedCaption(std::chrono::round<std::chrono::seconds>(m_now() - m_started)));
}

void ScanPresenter::bannerTick() {
    if (auto text = m_banner.tick()) {
        m_view.setCaption(Control::Status, *text);
    }
}

} // namespace trelin::session
