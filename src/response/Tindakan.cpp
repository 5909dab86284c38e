/*
 * Deletes or quarantines the files on the result list and words the outcome in Indonesian for the
 * status caption. tindakan takes its starting count from the found caption, opens the quarantine
 * folder when needed and walks the rows backwards; act stops the programs running a file, then
 * deletes it or has quarantine move it under a free name. Handled and missing files lose their
 * row, while failures keep theirs and are noted with a reason. reportText words the counts after
 * the loop; a folder that cannot be used ends the action early with refusalText.
 */
#include "response/Tindakan.h"

#include "platform/Paths.h"
#include "view/Captions.h"
#include "view/Percentage.h"

namespace trelin::response {
namespace {

// How many numbered names are tried before a quarantine move gives up.
constexpr unsigned QuarantineNameAttempts = 10000;

// reportText finds the changed files by comparing their reasons with this text, so it must differ
// from both texts failureReason gives for other outcomes.
constexpr const char* ChangedReason = "berubah sejak diperiksa";

std::string failureReason(Aksi aksi, platform::Change outcome) {
    if (outcome == platform::Change::Changed) {
        return ChangedReason;
    }
    return aksi == Aksi::hapus ? "tidak dapat dihapus" : "tidak dapat dipindahkan";
}

} // namespace

// Attempt 0 gives the plain name: /home/u/a.exe becomes a.exe_vir, and attempt 2 gives
// a.exe.2_vir.
std::string quarantineName(std::string_view path, unsigned attempt) {
    std::string name(platform::lastComponent(path));
    if (attempt > 0) {
        name.append(".").append(std::to_string(attempt));
    }
    return name.append("_vir");
}

ResultListActions::ResultListActions(view::AntivirusView& view, platform::FileSystem& files,
                                     ProcessTable& processes, std::string quarantineFolder)
    : m_view(view), m_files(files), m_processes(processes),
      m_quarantineFolder(std::move(quarantineFolder)) {}

ActionReport ResultListActions::tindakan(Aksi aksi, const std::function<bool()>& stopRequested) {
    using view::Control;
    ActionReport report;
    // A caption that holds no number counts as 0 and ends the action as an empty list would.
    const auto total = view::captionNumber(m_view, Control::lblJumlahVirus).value_or(0);
    if (total == 0) {
        m_view.setCaption(Control::status, aksi == Aksi::hapus
                                               ? "Tak ada virus yang dihapus..."
                                               : "Tak ada virus yang dikarantina...");
        return report;
    }
    // Keeps the folder open for all the moves of the loop. A delete leaves it unopened.
    platform::OwnFolderOpening quarantine;
    if (aksi == Aksi::karantina) {
        quarantine = m_files.openOwnFolder(m_quarantineFolder, QuarantineFolderMode);
        if (quarantine.problem != platform::OwnFolderProblem::None) {
            report.failed = m_view.rowCount();
            report.refusal = refusalText(quarantine.problem);
            m_view.setCaption(Control::status, report.refusal);
            return report;
        }
    }

    // From the end down, so that removing a row does not shift those still to be visited. There
    // are total + 1 passes: with 2 rows, positions 2, 1 and 0 are tried and the one without a row
    // is skipped.
    std::uint64_t position = total;
    for (std::uint64_t pass = 0; pass <= total; ++pass, --position) {
        if (const auto* listed = m_view.row(static_cast<std::size_t>(position))) {
            if (stopRequested && stopRequested()) {
                report.stopped = true;
                break;
            }
            const view::DetectionRow row = *listed;
            const auto outcome = act(aksi, row, quarantine.folder.get());
            if (outcome == platform::Change::Done || outcome == platform::Change::Missing) {
                m_view.removeRow(static_cast<std::size_t>(position));
                ++report.handled;
                report.gone += outcome == platform::Change::Missing ? 1U : 0U;
            } else {
                ++report.failed;
                report.failures.push_back({row.path, failureReason(aksi, outcome)});
            }
        }
        // This method sets the found caption again only after the loop, so removing rows does not
        // itself shrink the divisor: pass 1 of 4 shows 25 percent even when a row has just gone.
        const auto shown = view::captionNumber(m_view, Control::lblJumlahVirus).value_or(0);
        if (const auto percentage =
                view::roundedPercentage(static_cast<double>(pass), static_cast<double>(shown))) {
            m_view.setProgress(*percentage);
            m_view.setCaption(Control::lblPercentComplete, view::percentCaption(*percentage));
        }
    }

    m_view.setCaption(Control::lblFileDiperiksa, "0");
    view::setCaptionNumber(m_view, Control::lblJumlahVirus, m_view.rowCount());
    m_view.setCaption(Control::status, reportText(aksi, report));
    return report;
}

platform::Change ResultListActions::act(Aksi aksi, const view::DetectionRow& row,
                                        platform::OwnFolder* quarantine) {
    m_processes.stopProgramsRunning(row.path, row.stamp.identity());
    if (aksi == Aksi::hapus) {
        return m_files.deleteFile(row.path, row.stamp);
    }
    return quarantine != nullptr ? this->quarantine(row, *quarantine) : platform::Change::Failed;
}

platform::Change ResultListActions::quarantine(const view::DetectionRow& row,
                                               platform::OwnFolder& folder) {
    // Exists means the name is taken, and only then is the next number tried; any other outcome is
    // final, failures included. Attempts run from 0 to 9999, after which the file counts as
    // failed.
    for (unsigned attempt = 0; attempt < QuarantineNameAttempts; ++attempt) {
        const auto outcome = folder.moveHere(row.path, row.stamp, quarantineName(row.path, attempt),
                                             QuarantinedFileMode);
        if (outcome != platform::Change::Exists) {
            return outcome;
        }
    }
    return platform::Change::Failed;
}

std::string ResultListActions::refusalText(platform::OwnFolderProblem problem) const {
    // Appended piece by piece: GCC 12 at -O3 takes "'" + string for an overlapping copy.
    std::string folder(1, '\'');
    folder.append(platform::withTrailingSeparator(m_quarantineFolder)).push_back('\'');
    std::string text;
    // Each text ends in a semicolon because the shared closing words are added on return.
    switch (problem) {
    case platform::OwnFolderProblem::Link:
        text = "Folder karantina " + folder + " adalah link, bukan folder;";
        break;
    case platform::OwnFolderProblem::NotAFolder:
        text = folder + " bukan folder;";
        break;
    case platform::OwnFolderProblem::OtherOwner:
        text = "Folder karantina " + folder + " milik pengguna lain;";
        break;
    default:
        text = "Folder karantina " + folder + " tidak dapat dibuat atau dibuka;";
        break;
    }
    return text + " tidak ada file yang dipindahkan.";
}

// Missing files are part of handled, so they are subtracted from the first number and told
// separately. A delete of 5 rows with 3 handled (1 of them gone) and 1 changed, then stopped,
// reads: 2 virus telah dihapus... 1 sudah tidak ada. 1 gagal, 1 di antaranya berubah sejak
// diperiksa. Dihentikan; 1 belum ditangani.
std::string ResultListActions::reportText(Aksi aksi, const ActionReport& report) const {
    std::string text = std::to_string(report.handled - report.gone);
    if (aksi == Aksi::hapus) {
        text += " virus telah dihapus...";
    } else {
        text.append(" virus telah dipindahkan ke folder '")
            .append(platform::withTrailingSeparator(m_quarantineFolder))
            .append("' ...");
    }
    if (report.gone > 0) {
        text.append(" ").append(std::to_string(report.gone)).append(" sudah tidak ada.");
    }
    if (report.failed > 0) {
        std::size_t changed = 0;
        for (const auto& failure : report.failures) {
            changed += failure.reason == ChangedReason ? 1U : 0U;
        }
        text.append(" ").append(std::to_string(report.failed)).append(" gagal");
        if (changed > 0) {
            text.append(", ")
                .append(std::to_string(changed))
                .append(" di antaranya ")
                .append(ChangedReason);
        }
        text.append(".");
    }
    if (report.stopped) {
        text.append(" Dihentikan; ")
            .append(std::to_string(m_view.rowCount() - report.failed))
            .append(" belum ditangani.");
    }
    return text;
}

} // namespace trelin::response
