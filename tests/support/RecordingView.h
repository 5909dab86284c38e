#pragma once

#include "view/AntivirusView.h"
#include "view/CaptionStore.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace trelin::testing {

// An AntivirusView that keeps everything the engine does, for tests to look at. Timers tick
// only when a test says so; `onYield` runs at every yield, so a test can press buttons in the
// middle of a scan.
class RecordingView : public view::AntivirusView {
public:
    RecordingView();

    std::string caption(view::Control control) const override;
    void setCaption(view::Control control, std::string_view text) override;
    void setEnabled(view::Control control, bool enabled) override;
    void clearRows() override { rows.clear(); }
    void appendRow(view::DetectionRow row) override;
    std::size_t rowCount() const override { return rows.size(); }
    const view::DetectionRow* row(std::size_t position) const override;
    bool removeRow(std::size_t position) override;
    void clearUnreadable() override { unreadable.clear(); }
    void noteUnreadable(view::UnreadableEntry entry) override {
        unreadable.push_back(std::move(entry));
    }
    void setProgress(int value) override;
    void setTimerEnabled(view::Timer timer, bool enabled) override;
    void yield() override;
    void beep() override { ++beeps; }

    bool enabled(view::Control control) const;
    bool timerEnabled(view::Timer timer) const;

    std::vector<view::DetectionRow> rows;
    std::vector<view::UnreadableEntry> unreadable;
    std::vector<std::string> appendedPaths;   // every row ever appended, in order
    std::vector<int> progressValues;          // every value given to ProgressBar1
    std::vector<std::string> statusCaptions;  // every caption given to status
    std::vector<std::string> percentCaptions; // every caption given to PercentComplete
    int progress = 0;
    int beeps = 0;
    int yields = 0;
    std::function<void()> onYield;

private:
    view::CaptionStore m_captions;
    std::array<bool, view::ControlCount> m_enabled{};
    std::array<bool, 2> m_timers{};
};

} // namespace trelin::testing
