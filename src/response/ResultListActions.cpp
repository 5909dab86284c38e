/*
 * Carries out a delete or a quarantine over the whole result list and counts what happened,
 * leaving the wording to the caller. apply opens the quarantine store when one is needed, then
 * walks the rows from last to first and hands each to act unless its archive was acted on already.
 * The outcome decides whether the row leaves the view or stays listed as failed. An archive's
 * outcome is remembered, so its other rows follow the first.
 */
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
    // Stays empty for a delete. A store that cannot open ends the action before any row is tried:
    // all rows count as failed, while failures and files stay empty.
    std::optional<QuarantineStore> quarantine;
    if (action == Action::Quarantine) {
        quarantine.emplace(m_files, m_quarantineFolder);
        if (const auto problem = quarantine->open(); problem != platform::OwnFolderProblem::None) {
            report.failed = m_view.rowCount();
            report.refusal = QuarantineRefusal{problem, m_quarantineFolder, quarantine->problem()};
            return report;
        }
    }

    // What became of each archive acted on: its other rows share the outcome.
    std::map<std::string, platform::Change> archives;
    // Counting down keeps the positions still to come valid when a row is removed. With 3 rows the
    // passes try positions 3, 2, 1 and 0; the one without a row is skipped, and the last pass
    // brings progress to 3 of 3.
    std::uint64_t position = total;
    for (std::uint64_t pass = 0; pass <= total; ++pass, --position) {
        if (const auto* listed = m_view.row(static_cast<std::size_t>(position))) {
            const view::DetectionRow row = *listed;
            const auto earlier = row.archive.empty() ? archives.end() : archives.find(row.archive);
            const bool first = earlier == archives.end();
            // Rows of an archive already acted on skip this question, since the fate of their file
            // is settled.
            if (first && stopRequested && stopRequested()) {
                report.stopped = true;
                break;
            }
            std::string quarantineName;
            const auto outcome =
                first ? act(action, row, quarantine ? &*quarantine : nullptr, quarantineName)
                      : earlier->second;
            if (first && !row.archive.empty()) {
                archives.emplace(row.archive, outcome);
            }
            if (first) {
                report.files.push_back({row.file(), outcome, std::move(quarantineName)});
            }
            if (outcome == platform::Change::Done || outcome == platform::Change::Missing) {
                m_view.removeRow(static_cast<std::size_t>(position));
                ++report.handled;
                report.gone += outcome == platform::Change::Missing ? 1U : 0U;
                report.archives +=
                    first && !row.archive.empty() && outcome == platform::Change::Done ? 1U : 0U;
            } else {
                // Counts rows, while failures holds files: an archive with 3 listed rows that
                // cannot be moved adds 3 here and one failure.
                ++report.failed;
                if (first) {
                    report.failures.push_back({row.file(), outcome});
                }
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
    // Rows still listed have failed or were never reached: with 5 rows, 2 handled and 1 failed
    // before a stop, 3 remain and 2 are untried.
    report.untried = m_view.rowCount() - report.failed;
    return report;
}

platform::Change ResultListActions::act(Action action, const view::DetectionRow& row,
                                        QuarantineStore* quarantine, std::string& quarantineName) {
    if (row.archive.empty()) {
        m_processes.stopProgramsRunning(row.path, row.stamp);
    }
    if (action == Action::Delete) {
        return m_files.deleteFile(row.file(), row.stamp);
    }
    if (quarantine == nullptr) {
        return platform::Change::Failed;
    }
    view::DetectionRow file = row;
    if (!row.archive.empty()) {
        // The record names the archive, the file that goes into the quarantine.
        file.path = row.archive;
        file.archive.clear();
    }
    const auto outcome = quarantine->add(file);
    // After another outcome the store's last added name could belong to an earlier file, so it is
    // not taken.
    if (outcome == platform::Change::Done) {
        quarantineName = quarantine->lastAddedName();
    }
    return outcome;
}

} // namespace trelin::response
