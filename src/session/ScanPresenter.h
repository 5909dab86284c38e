#pragma once

#include "engine/ElapsedClock.h"
#include "engine/ScanEngine.h"
#include "response/ResultListActions.h"
#include "view/AntivirusView.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace trelin::session {

// A scan as the main window shows it, for every front end: the engine's events and the timers'
// ticks become the captions, rows, progress bar, timers and beep of one view. It writes them
// and never reads one back; the scan's state is the engine's and the summary's.
class ScanPresenter : public engine::ScanObserver {
public:
    // The clock the elapsed time is read from; without one, the steady clock.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit ScanPresenter(view::AntivirusView& view, Clock now = {})
        : m_view(view), m_now(now ? std::move(now) : Clock(std::chrono::steady_clock::now)) {}

    // Runs a scan of `folder` on `engine` and shows it from the reset window to the outcome;
    // `also` hears each row and unreadable entry too (the scan's record), right after the view.
    engine::ScanSummary present(engine::ScanEngine& engine, const std::string& folder,
                                const engine::StopToken& stop,
                                engine::ScanObserver* also = nullptr);
    // The same for a scan of several folders and files, one after another.
    engine::ScanSummary present(engine::ScanEngine& engine, const std::vector<std::string>& targets,
                                const engine::StopToken& stop, engine::ScanObserver* also = nullptr,
                                const engine::ScanScope& scope = {});

    // Stop was asked for: the Scan button reads "Scan" again at once, while the scan unwinds.
    void stopRequested();

    // Hapus or Karantina went over the list: the status line says what it did.
    void acted(const response::ActionReport& report);

    // The elapsed clock's timer: the elapsed time of the scan, in whole seconds of a steady clock.
    void elapsedClockTick();
    // The banner's timer: the activity banner of the counting pass.
    void bannerTick();

    void counted(std::uint64_t files) override;
    void examining(std::string_view folder, std::size_t folderCharacters,
                   std::string_view name) override;
    void examined(std::uint64_t examined, std::uint64_t counted) override;
    void detected(const view::DetectionRow& row) override;
    void unreadable(const view::UnreadableEntry& entry) override;
    void yield() override { m_view.yield(); }

private:
    void started();
    void finished(const engine::ScanSummary& summary);

    view::AntivirusView& m_view;
    Clock m_now;
    engine::ScanObserver* m_also = nullptr; // during a scan
    engine::ActivityBanner m_banner;
    std::chrono::steady_clock::time_point m_started{};
    std::uint64_t m_found = 0;      // rows shown
    std::uint64_t m_foundShown = 0; // in the found count
    std::int16_t m_percentage = 0;
};

} // namespace trelin::session
