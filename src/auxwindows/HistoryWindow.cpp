/*
 * Lists recorded scans, shows the contents of the selected one and saves it as a report. Each
 * programmatic show runs fillList, which loads the summaries and selects the first; that selection
 * calls selectionChanged, which reads the full record, fills the lower list and sets the save
 * button and status line. The items carry positions into m_summaries, so the list and that vector
 * must be filled and emptied together. savePressed takes only the id from the selection and reads
 * the record afresh. A RecordStore is made for each of these reads and none is kept between them.
 */
#include "auxwindows/HistoryWindow.h"

#include "auxwindows/ToolWindowLook.h"
#include "controls/Artwork.h"
#include "controls/DisplayText.h"
#include "controls/Fonts.h"
#include "controls/PushButton.h"
#include "controls/Twips.h"
#include "history/ReportText.h"
#include "session/RecordMessages.h"
#include "view/ReportLines.h"

#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTreeWidget>

namespace trelin::auxwindows {

using controls::displayText;
using controls::pixels;
using controls::tahoma;
using controls::twipsRect;

namespace {

const QColor Navy(controls::Navy);
const QColor TitleGreen(0, 192, 0);

// The values are the column positions, in the order of the headings given in buildLayout.
// ExaminedColumn to UnreadableColumn must stay adjacent, because two loops run from the one to the
// other to align the counts to the right.
enum ScanColumn {
    TimeColumn,
    FolderColumn,
    ExaminedColumn,
    FoundColumn,
    UnreadableColumn,
    OutcomeColumn
};
enum DetailColumn { KindColumn, NameColumn, PathColumn, RemarkColumn };
// Each scan's item holds the position of its summary in m_summaries.
constexpr int SummaryRole = Qt::UserRole;

QString timeText(std::int64_t seconds) {
    // The seconds count from the Unix epoch and are shown in the computer's local time.
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString shownPath(const std::string& path) {
    return displayText(view::escapedPath(path));
}

QString shownText(const std::string& text) {
    return displayText(view::escapedText(text));
}

// Why the record folder cannot be read, for the status line.
QString folderProblemText(history::RecordFolderProblem problem, const std::string& folder) {
    return statusSentence(session::recordReadingText(
        {history::RecordReading::Problem::Folder, problem, std::nullopt}, {}, folder));
}

void addDetail(QTreeWidget& list, const QString& kind, const QString& name, const QString& path,
               const QString& remark) {
    auto* item = new QTreeWidgetItem(&list);
    item->setText(KindColumn, kind);
    item->setText(NameColumn, name);
    item->setText(PathColumn, path);
    item->setText(RemarkColumn, remark);
    item->setToolTip(PathColumn, controls::literalToolTip(path));
}

// The file chosen is CSV by its ending, else by the type of file the dialog had chosen.
bool choseCsv(const controls::SaveChoice& choice) {
    // The ending outranks the dialog's type of file: "hasil.CSV" becomes CSV even with the text
    // type chosen, and "hasil.txt" stays text even with the CSV type chosen.
    if (choice.file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        return true;
    }
    if (choice.file.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) {
        return false;
    }
    // With any other ending the filter decides; 1 is the zero-based position of CSV in
    // reportFilters.
    return choice.filter == 1;
}

} // namespace

HistoryWindow::HistoryWindow(QWidget* owner, platform::FileSystem& files, std::string recordFolder,
                             controls::UserDialogs& dialogs)
    : AuxiliaryWindow(owner, OwnerWhileOpen::Disabled), m_files(files),
      m_folder(std::move(recordFolder)), m_dialogs(dialogs) {
    // Only the widgets are made here; the record folder is not read until the window is shown.
    buildLayout();
}

QStringList HistoryWindow::reportFilters() {
    // The order matters: choseCsv takes the second entry for CSV, so a type added before it would
    // change which format is written.
    return {QStringLiteral("Laporan teks (*.txt)"), QStringLiteral("CSV (*.csv)")};
}

void HistoryWindow::buildLayout() {
    setObjectName(QStringLiteral("HistoryWindow"));
    makeToolWindow(*this, QStringLiteral("Riwayat"), QSize(pixels(9600), pixels(6600)), Navy);

    addLayoutLabel(*this, "title", twipsRect(240, 180, 4455, 255),
                   QStringLiteral("Riwayat Pemeriksaan :"), tahoma(8.25, true), TitleGreen);

    // The column widths here, as in the detail list below, add up to 9000 against the list's 9120,
    // which leaves a little room to spare.
    m_scanList = addLayoutList(*this, "scanList", twipsRect(240, 480, 9120, 2415),
                               {QStringLiteral("Waktu"), QStringLiteral("Folder"),
                                QStringLiteral("Diperiksa"), QStringLiteral("Ditemukan"),
                                QStringLiteral("Tak Terbaca"), QStringLiteral("Hasil")},
                               {1700, 3100, 1000, 1000, 1100, 1100});
    m_scanList->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int column = ExaminedColumn; column <= UnreadableColumn; ++column) {
        m_scanList->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }

    addLayoutLabel(*this, "detailTitle", twipsRect(240, 3000, 4455, 255),
                   QStringLiteral("Rincian :"), tahoma(8.25, true), TitleGreen);
    m_detailList = addLayoutList(*this, "detailList", twipsRect(240, 3300, 9120, 1815),
                                 {QStringLiteral("Jenis"), QStringLiteral("Nama Virus"),
                                  QStringLiteral("Lokasi"), QStringLiteral("Keterangan")},
                                 {1200, 1800, 3900, 2100});
    m_detailList->setSelectionMode(QAbstractItemView::SingleSelection);

    m_status = addLayoutLabel(*this, "status", twipsRect(240, 5220, 9120, 480), QString(),
                              tahoma(8.25), TextGreen);
    // Left to detect the format itself, a QLabel would render a name that looks like HTML as
    // markup.
    m_status->setTextFormat(Qt::PlainText); // it names folders and files

    m_saveButton = addLayoutButton(*this, "saveButton", twipsRect(240, 5940, 1935, 375),
                                   QStringLiteral("Simpan Laporan..."));
    m_saveButton->setToolTip(
        QStringLiteral("Klik disini untuk menyimpan laporan pemeriksaan yang dipilih."));
    m_closeButton = addLayoutButton(*this, "closeButton", twipsRect(7905, 5940, 1455, 375),
                                    QStringLiteral("Tutup"));

    // Connected before the list is first filled, since fillList relies on this signal to load the
    // details of the scan it selects.
    connect(m_scanList, &QTreeWidget::itemSelectionChanged, this, &HistoryWindow::selectionChanged);
    connect(m_saveButton, &controls::PushButton::clicked, this, &HistoryWindow::savePressed);
    connect(m_closeButton, &controls::PushButton::clicked, this, &QWidget::close);
    // Nothing is selected yet; selectionChanged enables the button once a record has been read.
    m_saveButton->setEnabled(false);
}

void HistoryWindow::showEvent(QShowEvent* event) {
    AuxiliaryWindow::showEvent(event);
    // Being restored by the window system does not reload the list, so the selection survives
    // minimising.
    if (event->spontaneous()) {
        return;
    }
    fillList();
    m_scanList->setFocus(Qt::OtherFocusReason);
}

void HistoryWindow::fillList() {
    // The items go before the summaries they point into, so no item is left with a position in an
    // emptied vector.
    m_scanList->clear();
    m_summaries.clear();
    m_selected.reset();
    m_problem.clear();
    history::RecordStore store(m_files, m_folder);
    // Unusable is passed over only when pathInfo finds nothing at the path. If something is there
    // but cannot be used, or the problem is of another kind, the status line reports it.
    const auto problem = store.open(false);
    // A folder never made holds no scan yet.
    if (problem != history::RecordFolderProblem::None &&
        !(problem == history::RecordFolderProblem::Unusable && !m_files.pathInfo(m_folder))) {
        m_problem = folderProblemText(problem, m_folder);
    }
    m_summaries = store.list();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_summaries.size()));
    // The row's position in the vector is stored with the item, and selectedId later turns it back
    // into an id. The text shown could not serve for that, as it is escaped and formatted for
    // display.
    for (std::size_t position = 0; position < m_summaries.size(); ++position) {
        const auto& summary = m_summaries[position];
        auto* item = new QTreeWidgetItem;
        item->setText(TimeColumn, timeText(summary.started));
        const QString folder = shownPath(summary.folder);
        item->setText(FolderColumn, folder);
        item->setToolTip(FolderColumn, controls::literalToolTip(folder + QLatin1Char('\n') +
                                                                displayText(summary.id)));
        item->setText(ExaminedColumn, QString::number(summary.examined));
        item->setText(FoundColumn, QString::number(summary.found));
        item->setText(UnreadableColumn, QString::number(summary.unreadable));
        for (int column = ExaminedColumn; column <= UnreadableColumn; ++column) {
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
        item->setText(OutcomeColumn, displayText(history::outcomeWords(summary.outcome)));
        item->setData(TimeColumn, SummaryRole, QVariant(static_cast<qulonglong>(position)));
        items.push_back(item);
    }
    m_scanList->addTopLevelItems(items);
    // The newest scan is the one a user comes to see.
    if (!items.isEmpty()) {
        // Making the item current also selects it in single selection mode, which runs
        // selectionChanged. The summaries and items must therefore be complete by this point.
        m_scanList->setCurrentItem(items.front());
    } else {
        // An empty list selects nothing, so no signal can be counted on; the direct call turns the
        // save button off and writes the status line. A folder problem stays in that line, because
        // selectionChanged clears m_problem only after a record has been read.
        selectionChanged();
    }
}

std::optional<std::string> HistoryWindow::selectedId() const {
    const auto selected = m_scanList->selectedItems();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    // Column and role must match those used in fillList. The at() call throws on a position
    // outside the vector instead of reading past its end.
    return m_summaries.at(selected.front()->data(TimeColumn, SummaryRole).toULongLong()).id;
}

void HistoryWindow::selectionChanged() {
    m_detailList->clear();
    // The old record is dropped before the new one is read, so a failed read leaves the lower list
    // empty and the save button off rather than showing the previous scan's details.
    m_selected.reset();
    const auto id = selectedId();
    if (id) {
        history::RecordStore store(m_files, m_folder);
        auto reading = store.read(*id);
        if (reading.record) {
            m_selected = std::move(*reading.record);
            fillDetails(*m_selected);
            m_problem.clear();
        } else {
            m_problem = statusSentence(session::recordReadingText(reading, *id, m_folder));
        }
    }
    // These two steps come last because both depend on the outcome of the read: the button on
    // m_selected, and countsText on m_selected and m_problem.
    m_saveButton->setEnabled(m_selected.has_value());
    showStatus(countsText());
}

void HistoryWindow::fillDetails(const history::ScanRecord& record) {
    // Rows are appended in a fixed order, detections, then unreadable entries, then actions; the
    // caller has already emptied the list. Only detections have a virus name, so the other two
    // kinds leave that column blank.
    for (const auto& row : record.rows) {
        addDetail(*m_detailList, QStringLiteral("Deteksi"), shownText(row.virusName),
                  shownPath(row.path), shownText(row.remark));
    }
    for (const auto& entry : record.unreadable) {
        addDetail(*m_detailList, QStringLiteral("Tak terbaca"), {}, shownPath(entry.path),
                  shownText(entry.reason));
    }
    for (const auto& action : record.actions) {
        std::string result(history::resultWords(action.kind, action.result));
        // The name in quarantine is added in brackets only when the action was done and a name was
        // recorded; otherwise the result words stand alone.
        if (action.result == history::ActionResult::Done && !action.quarantineName.empty()) {
            result += " (" + view::escapedText(action.quarantineName) + ")";
        }
        addDetail(*m_detailList, displayText(std::string(history::actionWords(action.kind))), {},
                  shownPath(action.path), displayText(result));
    }
}

QString HistoryWindow::countsText() const {
    // The sentence is built in parts, each added only when it applies. Three scans, with two
    // detections and one action in the selected one, give "3 pemeriksaan tercatat. Yang dipilih: 2
    // deteksi, 0 tidak dapat dibaca, 1 tindakan."
    QString text = m_summaries.empty() ? QStringLiteral("Belum ada pemeriksaan tercatat.")
                                       : QString::number(m_summaries.size()) +
                                             QStringLiteral(" pemeriksaan tercatat.");
    if (m_selected) {
        text += QStringLiteral(" Yang dipilih: %1 deteksi, %2 tidak dapat dibaca, %3 tindakan.")
                    .arg(m_selected->rows.size())
                    .arg(m_selected->unreadable.size())
                    .arg(m_selected->actions.size());
        if (m_selected->skippedLines > 0) {
            text += QStringLiteral(" %1 baris riwayat tidak dapat dipakai.")
                        .arg(m_selected->skippedLines);
        }
    }
    if (!m_problem.isEmpty()) {
        text += QLatin1Char(' ') + m_problem;
    }
    return text;
}

void HistoryWindow::showStatus(const QString& text, const QString& toolTip) {
    m_status->setText(text);
    // Without a tool tip of its own, the status repeats its full text there, which helps when a
    // long path does not fit the label.
    m_status->setToolTip(controls::literalToolTip(toolTip.isEmpty() ? text : toolTip));
}

void HistoryWindow::savePressed() {
    // The id is copied before the dialog opens, so the report is of the scan that was selected
    // when the button was pressed.
    const auto id = selectedId();
    if (!id) {
        return;
    }
    const QString suggested = QDir::homePath() + QLatin1Char('/') + QStringLiteral("Laporan-") +
                              displayText(*id) + QStringLiteral(".txt");
    const auto choice = m_dialogs.chooseSaveFile(this, QStringLiteral("Simpan Laporan"),
                                                 reportFilters(), suggested);
    // A cancelled dialog changes nothing, not even the status line.
    if (!choice) {
        return;
    }
    // Read again: a scan still running in another copy of the program has written more since.
    history::RecordStore store(m_files, m_folder);
    auto reading = store.read(*id);
    // If the record can no longer be read, no file is written. The reason is added to the status
    // line only; m_problem, m_selected and the details already shown stay as they were.
    if (!reading.record) {
        showStatus(countsText() + QLatin1Char(' ') +
                   statusSentence(session::recordReadingText(reading, *id, m_folder)));
        return;
    }
    const std::string path = controls::pathFromText(choice->file);
    const bool csv = choseCsv(*choice);
    const std::string report =
        csv ? history::reportCsv(*reading.record) : history::reportText(*reading.record);
    // A failed save is told twice: in a message that also suggests checking the folder and its
    // permissions, and in the status line, which remains after the message is closed.
    if (!m_files.saveFile(path, report)) {
        const QString failed =
            QStringLiteral("Laporan tidak dapat disimpan ke ") + shownPath(path) + QLatin1Char('.');
        m_dialogs.message(this, QMessageBox::Warning, QStringLiteral("Simpan Laporan"),
                          failed + QStringLiteral("\nPeriksa folder dan izin menulisnya."),
                          QMessageBox::Ok);
        showStatus(failed);
        return;
    }
    // This replaces the counts until the next selection change or reopening writes them again.
    showStatus((csv ? QStringLiteral("Laporan CSV disimpan ke ")
                    : QStringLiteral("Laporan disimpan ke ")) +
               shownPath(path) + QLatin1Char('.'));
}

} // namespace trelin::auxwindows
