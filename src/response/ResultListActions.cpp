#include "response/ResultListActions.h"

#include "view/Captions.h"
#include "view/Percentage.h"

namespace trelin::response {

ResultListActions::ResultListActions(view::AntivirusView& view, platform::FileSystem& files,
                                     ProcessTable& processes, std::string quarantineFolder)
    : m_view(view), m_files(files), m_processes(processes),
      m_quarantineFolder(std::move(quarantineFolder)) {}

ActionReport ResultListActions::apply(Action action, const std::function<bool()>& stopRequested) {
    using view::Control;
    ActionReport report;
    report.action = action;
    report.quarantineFolder = m_quarantineFolder;
    // The rows listed, as the found count shows them.
    const std::uint64_t total = m_view.rowCount();
    report.listed = static_cast<std::size_t>(total);
    if (total == 0) {
        return report;
    }
    std::optional<QuarantineStore> quarantine;
    if (action == Action::Quarantine) {
        quarantine.emplace(m_files, m_quarantineFolder);
        if (const auto problem = quarantine->open(); problem != platform::OwnFolderProblem::None) {
            report.failed = m_view.rowCount();
            report.refusal = QuarantineRefusal{problem, m_quarantineFolder, quarantine->problem()};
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
                report.failures.push_back({row.path, outcome});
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
    report.untried = m_view.rowCount() - report.failed;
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

} // namespace trelin::response
