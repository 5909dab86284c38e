#pragma once

#include "engine/AntivirusView.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace trelin::testing {

// An AntivirusView that keeps everything the engine does, for tests to look at. Timers tick
// only when a test says so; `onYield` runs at every yield, so a test can press buttons in the
// middle of a scan.
class RecordingView : public engine::AntivirusView {
public:
    RecordingView();

    std::string caption(engine::Control control) const override;
    void setCaption(engine::Control control, std::string_view text) override;
    void setEnabled(engine::Control control, bool enabled) override;
    void clearRows() override { rows.clear(); }
    void appendRow(engine::DetectionRow row) override;
    std::size_t rowCount() const override { return rows.size(); }
    std::optional<std::string_view> rowPath(std::size_t position) const override;
    bool removeRow(std::size_t position) override;
    void setProgress(int value) override;
    void setTimerEnabled(engine::Timer timer, bool enabled) override;
    void yield() override;
    void beep() override { ++beeps; }
    std::optional<std::string> chooseFolder(std::string_view prompt) override;

    bool enabled(engine::Control control) const;
    bool timerEnabled(engine::Timer timer) const;

    std::vector<engine::DetectionRow> rows;
    std::vector<std::string> appendedPaths;   // every row ever appended, in order
    std::vector<int> progressValues;          // every value given to ProgressBar1
    std::vector<std::string> statusCaptions;  // every caption given to status
    std::vector<std::string> percentCaptions; // every caption given to lblPercentComplete
    int progress = 0;
    int beeps = 0;
    int yields = 0;
    std::optional<std::string> folderToChoose; // nothing: the dialog is cancelled
    std::string lastPrompt;
    std::function<void()> onYield;

private:
    std::array<std::string, engine::ControlCount> m_captions;
    std::array<bool, engine::ControlCount> m_enabled{};
    std::array<bool, 2> m_timers{};
};

} // namespace trelin::testing
