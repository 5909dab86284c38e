/*
 * Holds in memory what is set on the view, so a test can read back both the current state and, for
 * some values, the history of changes. Setters overwrite the current value, and those for progress
 * and for the status and percent captions also append to a list. Rows are addressed by positions
 * that start at 1.
 */
#include "support/RecordingView.h"

namespace trelin::testing {
namespace {
std::size_t indexOf(view::Control control) {
    return static_cast<std::size_t>(control);
}
} // namespace

RecordingView::RecordingView() {
    // The array starts out all false, so without this the controls would read as disabled until
    // set.
    m_enabled.fill(true);
}

std::string RecordingView::caption(view::Control control) const {
    return m_captions.get(control);
}

void RecordingView::setCaption(view::Control control, std::string_view text) {
    m_captions.set(control, text);
    if (control == view::Control::Status) {
        statusCaptions.emplace_back(text);
    } else if (control == view::Control::PercentComplete) {
        percentCaptions.emplace_back(text);
    }
}

void RecordingView::setEnabled(view::Control control, bool enabled) {
    m_enabled[indexOf(control)] = enabled;
}

bool RecordingView::enabled(view::Control control) const {
    return m_enabled[indexOf(control)];
}

void RecordingView::appendRow(view::DetectionRow row) {
    // The path is copied first, because the next line moves the row away.
    appendedPaths.push_back(row.path);
    rows.push_back(std::move(row));
}

const view::DetectionRow* RecordingView::row(std::size_t position) const {
    // With two rows, positions 1 and 2 are valid; 0 and 3 give null.
    if (position < 1 || position > rows.size()) {
        return nullptr;
    }
    // The pointer goes into the vector, so adding or removing rows can invalidate it.
    return &rows[position - 1];
}

bool RecordingView::removeRow(std::size_t position) {
    if (position < 1 || position > rows.size()) {
        return false;
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(position - 1));
    return true;
}

void RecordingView::setProgress(int value) {
    progress = value;
    progressValues.push_back(value);
}

void RecordingView::setTimerEnabled(view::Timer timer, bool enabled) {
    // A timer other than ElapsedClock uses slot 1.
    m_timers[timer == view::Timer::ElapsedClock ? 0 : 1] = enabled;
}

bool RecordingView::timerEnabled(view::Timer timer) const {
    return m_timers[timer == view::Timer::ElapsedClock ? 0 : 1];
}

void RecordingView::yield() {
    // Counted before the hook runs, so the hook sees this yield included.
    ++yields;
    if (onYield) {
        onYield();
    }
}

} // namespace trelin::testing
