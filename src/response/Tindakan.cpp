#include "response/Tindakan.h"

#include "platform/Paths.h"
#include "view/Captions.h"
#include "view/Percentage.h"

namespace trelin::response {
namespace {

// How many numbered names are tried before a quarantine move gives up.
constexpr unsigned QuarantineNameAttempts = 10000;

} // namespace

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

ActionReport ResultListActions::tindakan(Aksi aksi) {
    using view::Control;
    ActionReport report;
    const auto total = view::captionNumber(m_view, Control::lblJumlahVirus).value_or(0);
    if (total == 0) {
        m_view.setCaption(Control::status, aksi == Aksi::hapus
                                               ? "Tak ada virus yang dihapus..."
                                               : "Tak ada virus yang dikarantina...");
        return report;
    }
    if (aksi == Aksi::karantina) {
        m_files.makeFolder(m_quarantineFolder, QuarantineFolderMode);
    }

    std::uint64_t position = total;
    for (std::uint64_t pass = 0; pass <= total; ++pass, --position) {
        if (const auto* listed = m_view.row(static_cast<std::size_t>(position))) {
            const view::DetectionRow row = *listed;
            const auto outcome = act(aksi, row);
            if (outcome == platform::Change::Done || outcome == platform::Change::Missing) {
                m_view.removeRow(static_cast<std::size_t>(position));
                ++report.handled;
            } else {
                ++report.failed;
            }
        }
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

platform::Change ResultListActions::act(Aksi aksi, const view::DetectionRow& row) {
    const std::string& path = row.path;
    m_processes.stopProgramsRunning(path, row.stamp.identity());
    m_files.resetAttributes(path);
    return aksi == Aksi::hapus ? m_files.deleteFile(path) : quarantine(path);
}

platform::Change ResultListActions::quarantine(const std::string& path) {
    const std::string folder = platform::withTrailingSeparator(m_quarantineFolder);
    for (unsigned attempt = 0; attempt < QuarantineNameAttempts; ++attempt) {
        const auto outcome =
            m_files.moveFile(path, folder + quarantineName(path, attempt), QuarantinedFileMode);
        if (outcome != platform::Change::Exists) {
            return outcome;
        }
    }
    return platform::Change::Failed;
}

std::string ResultListActions::reportText(Aksi aksi, const ActionReport& report) const {
    std::string text = std::to_string(report.handled);
    if (aksi == Aksi::hapus) {
        text += " virus telah dihapus...";
    } else {
        text.append(" virus telah dipindahkan ke folder '")
            .append(platform::withTrailingSeparator(m_quarantineFolder))
            .append("' ...");
    }
    if (report.failed > 0) {
        text.append(" ").append(std::to_string(report.failed)).append(" gagal.");
    }
    return text;
}

} // namespace trelin::response
