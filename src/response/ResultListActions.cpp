#include "response/ResultListActions.h"

#include "platform/Paths.h"
#include "view/Captions.h"
#include "view/Percentage.h"

namespace trelin::response {
namespace {

constexpr const char* ChangedReason = "berubah sejak diperiksa";

std::string failureReason(Action action, platform::Change outcome) {
    if (outcome == platform::Change::Changed) {
        return ChangedReason;
    }
    return action == Action::Delete ? "tidak dapat dihapus" : "tidak dapat dipindahkan";
}

} // namespace

ResultListActions::ResultListActions(view::AntivirusView& view, platform::FileSystem& files,
                                     ProcessTable& processes, std::string quarantineFolder)
    : m_view(view), m_files(files), m_processes(processes),
      m_quarantineFolder(std::move(quarantineFolder)) {}

ActionReport ResultListActions::apply(Action action, const std::function<bool()>& stopRequested) {
    using view::Control;
    ActionReport report;
    // The rows listed, as the found count shows them.
    const std::uint64_t total = m_view.rowCount();
    if (total == 0) {
        m_view.setCaption(Control::Status, action == Action::Delete
                                               ? "Tak ada virus yang dihapus..."
                                               : "Tak ada virus yang dikarantina...");
        return report;
    }
    std::optional<QuarantineStore> quarantine;
    if (action == Action::Quarantine) {
        quarantine.emplace(m_files, m_quarantineFolder);
        if (const auto problem = quarantine->open(); problem != platform::OwnFolderProblem::None) {
            report.failed = m_view.rowCount();
            report.refusal = refusalText(problem, quarantine->problem());
            m_view.setCaption(Control::Status, report.refusal);
            return report;
        }
    }

    std::uint64_t position = total;
    for (std::uint64_t pass = 0; pass <= total; ++pass, --position) {
        if (const auto* listed = m_view.row(static_cast<std::size_t>(position))) {
            if (stopRequested && stopRequested()) {
                report.stopped = true;
                break;
            }
            const view::DetectionRow row = *listed;
            const auto outcome = act(action, row, quarantine ? &*quarantine : nullptr);
            if (outcome == platform::Change::Done || outcome == platform::Change::Missing) {
                m_view.removeRow(static_cast<std::size_t>(position));
                ++report.handled;
                report.gone += outcome == platform::Change::Missing ? 1U : 0U;
            } else {
                ++report.failed;
                report.failures.push_back({row.path, failureReason(action, outcome)});
            }
        }
        // The found count still shows the total during the passes.
        if (const auto percentage =
                view::roundedPercentage(static_cast<double>(pass), static_cast<double>(total))) {
            m_view.setProgress(*percentage);
            m_view.setCaption(Control::PercentComplete, view::percentCaption(*percentage));
        }
    }

    m_view.setCaption(Control::ExaminedCount, "0");
    view::setCaptionNumber(m_view, Control::FoundCount, m_view.rowCount());
    m_view.setCaption(Control::Status, reportText(action, report));
    return report;
}

platform::Change ResultListActions::act(Action action, const view::DetectionRow& row,
                                        QuarantineStore* quarantine) {
    m_processes.stopProgramsRunning(row.path, row.stamp);
    if (action == Action::Delete) {
        return m_files.deleteFile(row.path, row.stamp);
    }
    return quarantine != nullptr ? quarantine->add(row) : platform::Change::Failed;
}

std::string ResultListActions::refusalText(platform::OwnFolderProblem problem,
                                           const QuarantineProblem& why) const {
    // The folder opens but its record file is none this program may keep.
    if (why.kind == QuarantineProblem::Kind::RecordsUnreadable) {
        std::string text = "Karantina: catatan karantina '";
        return text.append(why.path).append(
            "' tidak dapat dibaca; tidak ada file yang dipindahkan.");
    }
    // Appended piece by piece: GCC 12 at -O3 takes "'" + string for an overlapping copy.
    std::string folder(1, '\'');
    folder.append(platform::withTrailingSeparator(m_quarantineFolder)).push_back('\'');
    std::string text;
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

std::string ResultListActions::reportText(Action action, const ActionReport& report) const {
    std::string text = std::to_string(report.handled - report.gone);
    if (action == Action::Delete) {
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
