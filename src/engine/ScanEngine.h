#pragma once

#include "engine/Detectors.h"
#include "engine/ElapsedClock.h"
#include "engine/FileDigest.h"
#include "engine/ReadAhead.h"
#include "platform/FileSystem.h"
#include "signatures/SignatureDatabase.h"
#include "view/AntivirusView.h"
#include "view/RunningProgramStopper.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::engine {

// The two passes over the chosen folder: counting, then scanning.
enum class Kerja : std::uint8_t { Hitung, Pindai };

inline constexpr std::string_view FolderPrompt = "Pilih lokasi yang akan di periksa.";
inline constexpr std::string_view StartPercentCaption = "0 % Complete...";

// The scan command of the main window and everything below it: the folder walk with its
// progress, the detectors, the elapsed clock and the activity banner. It runs on the thread of
// the view and yields to it after every file, so the stop request and the timers are served in
// the middle of a scan.
class ScanEngine {
public:
    ScanEngine(view::AntivirusView& view, platform::FileSystem& files,
               signatures::SignatureDatabase& database, view::RunningProgramStopper& stopper,
               std::string quarantineFolder);
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    // The click handler of cmdScan: asks for a folder and scans it, or, while a scan runs,
    // requests the stop. A press while a stopped scan still unwinds starts nothing.
    void cmdScanClick();

    void Timer1Tick();
    void Timer2Tick();

    // From the start of a scan until its outcome is written, unwinding after a stop included.
    bool scanRunning() const { return m_scanRunning; }
    // Whether the user stopped the last scan before its end.
    bool stoppedByUser() const { return m_stopRequested; }
    // The folder chosen at the last start, as the folder dialog gave it.
    const std::string& ScanFolder() const { return m_ScanFolder; }

private:
    struct Folder {
        std::string path; // ends with the separator
        std::vector<std::string> subfolders;
        std::size_t nextSubfolder = 0;
    };

    // One pass over ScanFolder.
    void MENGANALISA(Kerja kerja);
    // Walks a folder and all folders below it: its own files first, then each subfolder's
    // tree, names in the order the listing gives. Not recursive, so a deep tree cannot
    // exhaust the stack. Raises FileCount by one for every file met.
    void MENCARI_VIRUS(const std::string& path, std::uint64_t& FileCount, Kerja kerja);

    void StartElapsedClock();
    void StopElapsedClock();
    void StartAnalyzingBanner();
    void StopAnalyzingBanner();

    bool stopTest() const;
    // Walks the files of one folder; the folder with its subfolders still to visit, or nothing
    // when there are none or the walk was stopped.
    std::optional<Folder> walkFiles(const std::string& folderPath, std::uint64_t& FileCount,
                                    Kerja kerja);
    void examine(const std::string& folder, const platform::FolderEntry& entry,
                 const FileDigest* digest, std::int16_t& percentage);
    void writeOutcome();

    view::AntivirusView& m_view;
    platform::FileSystem& m_files;
    Detectors m_detectors;
    std::string m_quarantineFolder;
    std::string m_ScanFolder;
    ElapsedClock m_clock;
    ActivityBanner m_banner;
    FileDigester m_digester;           // the walk's own
    ReadAhead m_readAhead{m_digester}; // for folders that allow reads from another thread
    bool m_scanRunning = false;
    bool m_stopRequested = false;
};

} // namespace trelin::engine
