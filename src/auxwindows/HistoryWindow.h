#pragma once

#include "auxwindows/AuxiliaryWindow.h"
#include "controls/UserDialogs.h"
#include "history/RecordStore.h"
#include "history/ScanRecord.h"
#include "platform/FileSystem.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QTreeWidget;

namespace trelin::controls {
class PushButton;
}

namespace trelin::auxwindows {

// "Riwayat": the scans the record folder keeps, newest first, with their time, folder, files
// examined, found and unreadable, and outcome; below, the detections, unreadable entries and
// actions of the one selected. "Simpan Laporan..." saves the selected scan as a plain-text
// report or as CSV, as the save dialog's type of file (or the name's ending) says. The status
// line counts what is listed. The owner is disabled while the window is open.
//
// The folder is read each time the window opens, and a record again when it is selected or
// saved, so scans of another copy of the program (trelin-scan, say) show as they are on disk.
class HistoryWindow final : public AuxiliaryWindow {
    Q_OBJECT

public:
    HistoryWindow(QWidget* owner, platform::FileSystem& files, std::string recordFolder,
                  controls::UserDialogs& dialogs);

    // The save dialog's types of file: the plain-text report first, then CSV.
    static QStringList reportFilters();

    // The click on "Simpan Laporan...": the selected scan into the file the save dialog gives.
    void savePressed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    // Reads the record folder into the list of scans.
    void fillList();
    // Reads the selected scan whole into the list below it.
    void selectionChanged();
    void fillDetails(const history::ScanRecord& record);
    // The id of the selected scan; nothing when none is.
    std::optional<std::string> selectedId() const;
    // "3 pemeriksaan tercatat.", and what the selected scan holds.
    QString countsText() const;
    void showStatus(const QString& text, const QString& toolTip = {});

    platform::FileSystem& m_files;
    std::string m_folder;
    controls::UserDialogs& m_dialogs;
    // The scans the list shows, in its order: the record to read is taken from here, never
    // from the text shown.
    std::vector<history::RecordSummary> m_summaries;
    std::optional<history::ScanRecord> m_selected;
    // Why the list or the selected record could not be read; empty when it was.
    QString m_problem;

    QTreeWidget* m_scanList = nullptr;
    QTreeWidget* m_detailList = nullptr;
    QLabel* m_status = nullptr;
    controls::PushButton* m_saveButton = nullptr;
    controls::PushButton* m_closeButton = nullptr;
};

} // namespace trelin::auxwindows
