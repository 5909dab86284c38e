#include "engine/ScanEngine.h"

#include "engine/StatusText.h"
#include "platform/Paths.h"
#include "view/Captions.h"
#include "view/Percentage.h"

namespace trelin::engine {

using view::Control;
using view::percentCaption;
using view::roundedPercentage;
using view::ScanCaption;
using view::StopCaption;
using view::Timer;

ScanEngine::ScanEngine(view::AntivirusView& view, platform::FileSystem& files,
                       signatures::SignatureDatabase& database,
                       view::RunningProgramStopper& stopper, std::string quarantineFolder)
    : m_view(view), m_files(files), m_detectors(view, database, stopper),
      m_quarantineFolder(std::move(quarantineFolder)) {}

bool ScanEngine::stopTest() const {
    return m_view.caption(Control::cmdScan) == ScanCaption;
}

void ScanEngine::cmdScanClick() {
    if (m_view.caption(Control::cmdScan) != ScanCaption) {
        m_view.setCaption(Control::cmdScan, ScanCaption);
        m_stopRequested = m_scanRunning;
        return;
    }
    if (m_scanRunning) {
        return; // a stopped scan is still unwinding
    }
    const auto folder = m_view.chooseFolder(FolderPrompt);
    if (!folder) {
        return;
    }
    m_ScanFolder = *folder;
    m_scanRunning = true;
    m_stopRequested = false;

    m_view.clearRows();
    m_view.setCaption(Control::lblPercentComplete, StartPercentCaption);
    m_view.setProgress(0);
    m_view.setCaption(Control::cmdScan, StopCaption);
    m_view.setEnabled(Control::cmdHapus, false);
    m_view.setEnabled(Control::cmdMenu, false);
    m_view.setEnabled(Control::cmdKarantina, false);
    m_view.setCaption(Control::lblFileDiperiksa, "0");
    m_view.setCaption(Control::lblTotalFile, "0");
    m_view.setCaption(Control::lblJumlahVirus, "0");

    StartAnalyzingBanner();
    StartElapsedClock();
    MENGANALISA(Kerja::Hitung);
    StopAnalyzingBanner();
    MENGANALISA(Kerja::Pindai);
    StopElapsedClock();

    setCaptionNumber(m_view, Control::lblJumlahVirus, m_view.rowCount());
    m_view.setCaption(Control::cmdScan, ScanCaption);
    m_view.setEnabled(Control::cmdMenu, true);
    m_view.setEnabled(Control::cmdHapus, true);
    m_view.setEnabled(Control::cmdKarantina, true);
    writeOutcome();
    m_scanRunning = false;
}

void ScanEngine::writeOutcome() {
    // "Stopped" exactly when the user asked for it: a file that vanished between the passes
    // leaves fewer examined than counted, yet the scan is complete.
    const std::string found = m_view.caption(Control::lblJumlahVirus);
    const bool nothingFound = found == "0";
    if (m_stopRequested) {
        m_view.setCaption(Control::status,
                          nothingFound ? std::string("Proses dihentikan, tak ada virus ditemukan.")
                                       : "Proses dihentikan, " + found + " virus ditemukan.");
        m_view.setProgress(0);
    } else if (nothingFound) {
        m_view.setCaption(Control::status, "Pemeriksaan selesai, tak ada virus ditemukan.");
    } else {
        m_view.setCaption(Control::status, "Pemeriksaan selesai, " + found + " virus ditemukan.");
        m_view.beep();
    }
}

void ScanEngine::MENGANALISA(Kerja kerja) {
    m_view.clearRows();
    std::uint64_t FileCount = 0;
    MENCARI_VIRUS(m_ScanFolder, FileCount, kerja);
    m_view.yield();
    if (kerja == Kerja::Hitung) {
        setCaptionNumber(m_view, Control::lblTotalFile, FileCount);
    }
}

void ScanEngine::MENCARI_VIRUS(const std::string& path, std::uint64_t& FileCount, Kerja kerja) {
    // An explicit stack in place of recursion; each entry is a folder whose files are done
    // and whose subfolders are being visited.
    std::vector<Folder> stack;
    if (auto root = walkFiles(path, FileCount, kerja)) {
        stack.push_back(std::move(*root));
    }
    while (!stack.empty()) {
        Folder& top = stack.back();
        if (top.nextSubfolder < top.subfolders.size()) {
            const std::string subfolder = top.path + top.subfolders[top.nextSubfolder++];
            if (auto below = walkFiles(subfolder, FileCount, kerja)) {
                stack.push_back(std::move(*below));
            }
        } else {
            stack.pop_back();
            m_view.yield(); // once after a folder's subfolders
        }
    }
}

std::optional<ScanEngine::Folder> ScanEngine::walkFiles(const std::string& folderPath,
                                                        std::uint64_t& FileCount, Kerja kerja) {
    if (stopTest()) {
        return std::nullopt;
    }
    Folder folder{platform::withTrailingSeparator(folderPath), {}, 0};
    const auto opened = m_files.openFolder(folder.path);
    const auto entries = opened ? opened->list(platform::attr::AllEntries) : std::nullopt;
    if (!entries) {
        return std::nullopt;
    }
    const bool inQuarantine =
        kerja == Kerja::Pindai && platform::isSameOrBelow(folder.path, m_quarantineFolder);
    // Files are read ahead on a second thread where the folder allows it; the walk digests them
    // itself otherwise. Files in the quarantine folder are never read.
    const bool readAhead =
        kerja == Kerja::Pindai && !inQuarantine && opened->allowsConcurrentReads();
    std::optional<ReadAhead::InFolder> readingAhead;
    if (readAhead) {
        readingAhead.emplace(m_readAhead, *opened, *entries);
    }
    std::int16_t percentage = 0;
    for (const auto& entry : *entries) {
        if (entry.kind == platform::EntryKind::Directory) {
            folder.subfolders.push_back(entry.name);
            continue;
        }
        if (stopTest()) {
            return std::nullopt;
        }
        if (kerja == Kerja::Pindai) {
            std::optional<FileDigest> digest;
            if (!inQuarantine) {
                digest = readAhead ? m_readAhead.takeNext() : m_digester.digest(*opened, entry);
            }
            examine(folder.path, entry, digest ? &*digest : nullptr, percentage);
        }
        ++FileCount;
        m_view.yield();
    }
    if (folder.subfolders.empty()) {
        return std::nullopt;
    }
    return folder;
}

void ScanEngine::examine(const std::string& folder, const platform::FolderEntry& entry,
                         const FileDigest* digest, std::int16_t& percentage) {
    m_view.setCaption(Control::status, StatusText(folder, entry.name, platform::PathSeparator));

    // A file in the quarantine folder has no digest; the plan of one without a length (gone, or
    // not a regular file) names no detector.
    if (digest) {
        const auto path = folder + entry.name;
        if (digest->plan.searchPatterns) {
            m_detectors.CEK_DENGAN_STRING(path, *digest);
        }
        if (digest->plan.checksum) {
            // Already detected: the string detector has just listed this very file.
            const auto detected = captionNumber(m_view, Control::lblJumlahVirus).value_or(0);
            const auto lastPath =
                detected >= 1 ? m_view.rowPath(static_cast<std::size_t>(detected)) : std::nullopt;
            if (!lastPath || *lastPath != path) {
                m_detectors.CEK_DENGAN_CRC(path, *digest);
            }
        }
    }

    addOne(m_view, Control::lblFileDiperiksa);
    const auto examined = captionNumber(m_view, Control::lblFileDiperiksa);
    const auto total = captionNumber(m_view, Control::lblTotalFile);
    if (examined && total) {
        if (const auto now =
                roundedPercentage(static_cast<double>(*examined), static_cast<double>(*total))) {
            percentage = *now;
        }
    }
    if (percentage <= 100) {
        m_view.setProgress(percentage);
        m_view.setCaption(Control::lblPercentComplete, percentCaption(percentage));
    }
}

void ScanEngine::StartElapsedClock() {
    m_clock.reset();
    m_view.setTimerEnabled(Timer::Timer1, true);
}

void ScanEngine::StopElapsedClock() {
    m_view.setTimerEnabled(Timer::Timer1, false);
}

void ScanEngine::StartAnalyzingBanner() {
    m_view.setTimerEnabled(Timer::Timer2, true);
    m_banner.reset();
}

void ScanEngine::StopAnalyzingBanner() {
    m_view.setTimerEnabled(Timer::Timer2, false);
}

void ScanEngine::Timer1Tick() {
    m_view.setCaption(Control::Label1, m_clock.tick());
}

void ScanEngine::Timer2Tick() {
    if (auto text = m_banner.tick()) {
        m_view.setCaption(Control::status, *text);
    }
}

} // namespace trelin::engine
