#pragma once

#include "platform/FileStamp.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelin::view {

// The named controls of the main window that the scan and the actions show themselves in.
enum class Control : std::uint8_t {
    ScanButton,       // "Scan", "Stop" while a scan runs
    DeleteButton,     // "Hapus"
    QuarantineButton, // "Karantina"
    MenuButton,       // "Menu"
    Status,           // the status line
    ExaminedCount,    // files examined
    TotalCount,       // files counted
    FoundCount,       // detections
    PercentComplete,  // "42 % Complete..."
    ElapsedTime,      // "Elapsed : 00:00:03"
};
inline constexpr std::size_t ControlCount = static_cast<std::size_t>(Control::ElapsedTime) + 1;

// The elapsed time's clock and the activity banner of the counting pass.
enum class Timer : std::uint8_t { ElapsedClock, Banner };
// Their periods.
inline constexpr int ElapsedClockIntervalMs = 1000;
inline constexpr int BannerIntervalMs = 500;

// One row of the result list.
struct DetectionRow {
    std::string virusName;
    std::string path; // the exact bytes the walk found; every action uses these
    std::uint64_t size = 0;
    std::string remark;
    // The file as the scan examined it: actions touch the path only while it still names this.
    platform::FileStamp stamp;
    // The CRC-32 of the content the scan read, when it read any: the quarantine records it
    // without opening the path again.
    std::optional<std::uint32_t> crc;
    // For a detection inside an archive: the archive file of the tree that holds it, which the
    // actions delete or quarantine instead (once, however many of its members are listed);
    // `stamp` and `crc` are then the archive's, `path` names the archive and the member. Empty
    // for a file of the tree.
    std::string archive{};

    // The file of the tree an action works on.
    const std::string& file() const { return archive.empty() ? path : archive; }
};

// An entry of the scanned tree that the scan could not look into: a file that could not be
// opened or read, or a folder that could not be opened or listed.
struct UnreadableEntry {
    std::string path; // the exact bytes; a folder's ends with the separator
    std::string reason;
};

// The main window as the engine and the actions show what they do: captions, the result list,
// the progress bar, the timers, the yield to the event loop and the beep. They write captions
// and never read one back: their state is their own. The window, the console front end and the
// tests each implement it.
class AntivirusView {
public:
    virtual ~AntivirusView() = default;

    virtual std::string caption(Control control) const = 0;
    virtual void setCaption(Control control, std::string_view text) = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;

    // The result list. Positions count from 1; a position that names no row gives nothing, and
    // removing it fails without effect.
    virtual void clearRows() = 0;
    virtual void appendRow(DetectionRow row) = 0;
    virtual std::size_t rowCount() const = 0;
    virtual const DetectionRow* row(std::size_t position) const = 0;
    std::optional<std::string_view> rowPath(std::size_t position) const {
        const DetectionRow* found = row(position);
        return found != nullptr ? std::optional<std::string_view>(found->path) : std::nullopt;
    }
    virtual bool removeRow(std::size_t position) = 0;

    // The entries a scan could not read, each as the scan meets it; the list is cleared when a
    // scan starts. The outcome in status gives their number.
    virtual void clearUnreadable() = 0;
    virtual void noteUnreadable(UnreadableEntry entry) = 0;

    // The progress bar, 0 to 100.
    virtual void setProgress(int value) = 0;

    virtual void setTimerEnabled(Timer timer, bool enabled) = 0;

    // Serves every pending event (button presses, due timer ticks), then returns.
    virtual void yield() = 0;

    virtual void beep() = 0;
};

} // namespace trelin::view
