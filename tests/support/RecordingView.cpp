#include "support/RecordingView.h"

#include "engine/Captions.h"

namespace trelin::testing {
namespace {
std::size_t indexOf(engine::Control control) {
    return static_cast<std::size_t>(control);
}
} // namespace

RecordingView::RecordingView() {
    for (std::size_t i = 0; i < m_captions.size(); ++i) {
        m_captions[i] = engine::initialCaption(static_cast<engine::Control>(i));
        m_enabled[i] = true;
    }
}

std::string RecordingView::caption(engine::Control control) const {
    return m_captions[indexOf(control)];
}

void RecordingView::setCaption(engine::Control control, std::string_view text) {
    m_captions[indexOf(control)].assign(text);
    if (control == engine::Control::status) {
        statusCaptions.emplace_back(text);
    } else if (control == engine::Control::lblPercentComplete) {
        percentCaptions.emplace_back(text);
    }
}

void RecordingView::setEnabled(engine::Control control, bool enabled) {
    m_enabled[indexOf(control)] = enabled;
}

bool RecordingView::enabled(engine::Control control) const {
    return m_enabled[indexOf(control)];
}

void RecordingView::appendRow(engine::DetectionRow row) {
    appendedPaths.push_back(row.path);
    rows.push_back(std::move(row));
}

std::optional<std::string_view> RecordingView::rowPath(std::size_t position) const {
    if (position < 1 || position > rows.size()) {
        return std::nullopt;
    }
    return rows[position - 1].path;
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

void RecordingView::setTimerEnabled(engine::Timer timer, bool enabled) {
    m_timers[timer == engine::Timer::Timer1 ? 0 : 1] = enabled;
}

bool RecordingView::timerEnabled(engine::Timer timer) const {
    return m_timers[timer == engine::Timer::Timer1 ? 0 : 1];
}

void RecordingView::yield() {
    ++yields;
    if (onYield) {
        onYield();
    }
}

std::optional<std::string> RecordingView::chooseFolder(std::string_view prompt) {
    lastPrompt = prompt;
    return folderToChoose;
}

} // namespace trelin::testing
