/*
 * Lists the quarantined files and restores or deletes the selected ones. When the program shows
 * the window, a QuarantineStore is opened and fillList turns its entries into rows, each carrying
 * its index in m_entries, so a selection leads back to stored records and not to shown text. Both
 * actions copy the selection, check each file with changedSinceListed just before acting on it,
 * and end in finishAction, which reads the list again. The rows and m_entries are replaced
 * together, so an index fits only the list it was made with.
 */
#include "auxwindows/QuarantineWindow.h"

#include "auxwindows/ToolWindowLook.h"
#include "controls/Artwork.h"
#include "controls/DisplayText.h"
#include "controls/Fonts.h"
#include "controls/PushButton.h"
#include "controls/Twips.h"
#include "session/QuarantineMessages.h"
#include "view/ReportLines.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTreeWidget>
#include <optional>

namespace trelin::auxwindows {

using controls::displayText;
using controls::pixels;
using controls::tahoma;
using controls::twipsRect;

namespace {

const QColor Navy(controls::Navy);
const QColor TitleGreen(0, 192, 0);

// The order must match the headings and widths given to addLayoutList. VirusColumn also carries
// the entry's index under EntryRole.
enum Column { VirusColumn, PathColumn, SizeColumn, DateColumn, ColumnCount };
// Each item holds the position of its entry in m_entries.
constexpr int EntryRole = Qt::UserRole;

// "2 file dipulihkan, 1 gagal.": what an action did, counting the files left where they were.
QString outcomeText(int done, const QString& verb, int failed, int skipped) {
    // The count of done files is written even when it is 0, while the other two appear only above
    // 0: 0 done, 3 failed and 0 skipped with "dihapus" give "0 file dihapus, 3 gagal."
    QString text = QString::number(done) + QStringLiteral(" file ") + verb;
    if (failed > 0) {
        text += QStringLiteral(", ") + QString::number(failed) + QStringLiteral(" gagal");
    }
    if (skipped > 0) {
        text += QStringLiteral(", ") + QString::number(skipped) + QStringLiteral(" dilewati");
    }
    return text + QLatin1Char('.');
}

// Why the listed file is no longer the one in the quarantine under its name, or nothing. A file
// put under that name since the list was read (by trelin-scan, say) is not the one the user
// chose. When the quarantine cannot be read or the name is gone, the store's own action says so.
std::optional<QString> changedSinceListed(response::QuarantineStore& store,
                                          const response::QuarantineEntry& listed) {
    const auto now = store.entries();
    if (!now) {
        return std::nullopt;
    }
    for (const auto& entry : *now) {
        if (entry.record.name == listed.record.name) {
            // The stamp covers the file and the record covers what was noted about it; a
            // difference in either, or in whether the origin is known, makes it another file than
            // the one listed.
            if (platform::sameVersion(listed.stamp, entry.stamp) && entry.record == listed.record &&
                entry.originKnown == listed.originKnown) {
                return std::nullopt;
            }
            return displayText(listed.record.name) +
                   QStringLiteral(": berubah sejak didaftar; dibiarkan");
        }
    }
    return std::nullopt;
}

// The lines of the record file the store could not use, as a sentence of the status line
// (empty when there are none) and one line of its tooltip each.
QString recordProblemsSentence(const response::QuarantineStore& store, QStringList& details) {
    // Lines are appended to `details`, so messages already there stay in front. Both callers ask
    // only after fillList has read the entries from the same store.
    const auto& problems = store.recordProblems();
    for (const auto& problem : problems) {
        details.append(displayText(session::recordLineText(store.recordFilePath(), problem)));
    }
    if (problems.empty()) {
        return {};
    }
    // The leading space lets the sentence follow a finished one directly, as in "3 file di
    // karantina. 1 baris catatan ...".
    return QLatin1Char(' ') + QString::number(problems.size()) +
           QStringLiteral(" baris catatan karantina tidak dapat dipakai; dibiarkan apa adanya.");
}

} // namespace

// Builds the controls only; the quarantine is not read until the window is shown.
QuarantineWindow::QuarantineWindow(QWidget* owner, platform::FileSystem& files,
                                   std::string quarantineFolder, controls::UserDialogs& dialogs)
    : AuxiliaryWindow(owner, OwnerWhileOpen::Disabled), m_files(files),
      m_folder(std::move(quarantineFolder)), m_dialogs(dialogs) {
    buildLayout();
}

QString QuarantineWindow::unknownOrigin() {
    return QStringLiteral("(asal tidak diketahui)");
}

void QuarantineWindow::buildLayout() {
    setObjectName(QStringLiteral("QuarantineWindow"));
    makeToolWindow(*this, QStringLiteral("Karantina"), QSize(pixels(8985), pixels(4815)), Navy);

    addLayoutLabel(*this, "title", twipsRect(240, 240, 4455, 255),
                   QStringLiteral("Daftar File di Karantina :"), tahoma(8.25, true), TitleGreen);

    m_quarantineList =
        addLayoutList(*this, "quarantineList", twipsRect(240, 600, 8505, 2895),
                      {QStringLiteral("Nama Virus"), QStringLiteral("Lokasi Asal"),
                       QStringLiteral("Ukuran (byte)"), QStringLiteral("Tanggal Karantina")},
                      {1800, 3600, 1200, 1650});
    // Several rows can be selected with Ctrl and Shift, and the actions take them all.
    m_quarantineList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_quarantineList->headerItem()->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);

    m_status = addLayoutLabel(*this, "status", twipsRect(240, 3600, 8505, 480), QString(),
                              tahoma(8.25), TextGreen);

    m_restoreButton = addLayoutButton(*this, "restoreButton", twipsRect(240, 4200, 1455, 375),
                                      QStringLiteral("Pulihkan"));
    m_restoreButton->setToolTip(
        QStringLiteral("Klik disini untuk mengembalikan file yang dipilih ke tempat asalnya."));
    m_deleteButton = addLayoutButton(*this, "deleteButton", twipsRect(1815, 4200, 1455, 375),
                                     QStringLiteral("Hapus"));
    m_deleteButton->setToolTip(
        QStringLiteral("Klik disini untuk menghapus file yang dipilih untuk selamanya."));
    m_closeButton = addLayoutButton(*this, "closeButton", twipsRect(7290, 4200, 1455, 375),
                                    QStringLiteral("Tutup"));

    connect(m_quarantineList, &QTreeWidget::itemSelectionChanged, this,
            &QuarantineWindow::selectionChanged);
    connect(m_restoreButton, &controls::PushButton::clicked, this,
            &QuarantineWindow::restorePressed);
    connect(m_deleteButton, &controls::PushButton::clicked, this, &QuarantineWindow::deletePressed);
    connect(m_closeButton, &controls::PushButton::clicked, this, &QWidget::close);
    // Nothing is selected yet, so this disables Pulihkan and Hapus from the start.
    selectionChanged();
}

// Reads the quarantine each time the program shows the window. A spontaneous event comes from the
// window system, for example after minimizing, and leaves the list, the selection and the last
// status as they were.
void QuarantineWindow::showEvent(QShowEvent* event) {
    AuxiliaryWindow::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    response::QuarantineStore store(m_files, m_folder);
    // On failure fillList has already put the problem in the status line, so nothing is written
    // over it here.
    if (fillList(store)) {
        QStringList details;
        const QString problems = recordProblemsSentence(store, details);
        showStatus((m_entries.empty() ? QStringLiteral("Karantina kosong.")
                                      : QString::number(m_entries.size()) +
                                            QStringLiteral(" file di karantina.")) +
                       problems,
                   details);
    }
    m_quarantineList->setFocus(Qt::OtherFocusReason);
}

bool QuarantineWindow::fillList(response::QuarantineStore& store) {
    // Rows and entries are emptied before the reading, so a failure leaves an empty list rather
    // than rows whose indexes lead nowhere.
    m_quarantineList->clear();
    m_entries.clear();
    auto entries = store.entries();
    if (!entries) {
        showStatus(statusSentence(session::quarantineProblemText(store.problem())));
        // Called directly here and at the end, so the buttons' state does not depend on the tree
        // reporting a selection change when it is cleared.
        selectionChanged();
        return false;
    }
    m_entries = std::move(*entries);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_entries.size()));
    for (std::size_t position = 0; position < m_entries.size(); ++position) {
        const auto& entry = m_entries[position];
        auto* item = new QTreeWidgetItem;
        // Without a known origin the virus and date cells stay empty and the path cell shows the
        // placeholder; name and size are still used, as they are filled in for both cases.
        if (entry.originKnown) {
            item->setText(VirusColumn, displayText(view::escapedText(entry.record.virusName)));
            item->setText(PathColumn, displayText(view::escapedPath(entry.record.originalPath)));
            item->setText(DateColumn, QDateTime::fromSecsSinceEpoch(entry.record.quarantined)
                                          .toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        } else {
            item->setText(PathColumn, unknownOrigin());
        }
        // The whole path, and which file of the folder it is, for the user who looks there too.
        item->setToolTip(PathColumn, item->text(PathColumn) + QLatin1Char('\n') +
                                         displayText(view::escapedText(entry.record.name)));
        item->setText(SizeColumn, QString::number(entry.record.size));
        item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
        // The index is stored even when the virus cell has no text, because selectedEntries reads
        // it from this column for every row.
        item->setData(VirusColumn, EntryRole, QVariant(static_cast<qulonglong>(position)));
        items.push_back(item);
    }
    // The tree takes ownership of the items here.
    m_quarantineList->addTopLevelItems(items);
    selectionChanged();
    return true;
}

// Returns copies in row order, not in the order of clicking. They must be copies: the actions go
// on using them while fillList may replace m_entries.
std::vector<response::QuarantineEntry> QuarantineWindow::selectedEntries() const {
    std::vector<response::QuarantineEntry> selected;
    for (int row = 0; row < m_quarantineList->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_quarantineList->topLevelItem(row);
        if (item->isSelected()) {
            // The index goes through at(), so one that does not fit m_entries throws instead of
            // reading past the end.
            selected.push_back(m_entries.at(item->data(VirusColumn, EntryRole).toULongLong()));
        }
    }
    return selected;
}

void QuarantineWindow::selectionChanged() {
    const bool any = !m_quarantineList->selectedItems().isEmpty();
    m_restoreButton->setEnabled(any);
    m_deleteButton->setEnabled(any);
}

// Without details the tooltip becomes empty, so the messages of an earlier action do not stay
// behind a new status.
void QuarantineWindow::showStatus(const QString& text, const QStringList& details) {
    m_status->setText(text);
    m_status->setToolTip(details.join(QLatin1Char('\n')));
}

void QuarantineWindow::finishAction(response::QuarantineStore& store, const QString& outcome,
                                    const QStringList& details) {
    // The buttons of an emptied selection turn disabled; the list keeps the keyboard rather
    // than Tutup, where Enter would close the window.
    m_quarantineList->setFocus(Qt::OtherFocusReason);
    // fillList empties the selection as well, so a second click cannot repeat the action on the
    // same rows.
    if (fillList(store)) {
        QStringList all = details;
        const QString problems = recordProblemsSentence(store, all);
        showStatus(outcome + problems, all);
    } else {
        // fillList has just shown the problem alone; this replaces it with the outcome and the
        // problem together, so the user still learns what the action did.
        showStatus(outcome + QLatin1Char(' ') +
                       statusSentence(session::quarantineProblemText(store.problem())),
                   details);
    }
}

// Restores the selected files one by one; a skipped or failed file does not stop the rest. With
// three files, one restored, one changed since listed and one whose folder question was cancelled,
// the status reads "1 file dipulihkan, 1 gagal, 1 dilewati."
void QuarantineWindow::restorePressed() {
    const auto selected = selectedEntries();
    if (selected.empty()) {
        return;
    }
    response::QuarantineStore store(m_files, m_folder);
    int done = 0;
    int failed = 0;
    int skipped = 0;
    QStringList details;
    for (const auto& entry : selected) {
        // Left empty for a file of known origin; only a file of unknown origin gets a folder
        // chosen by the user.
        std::optional<std::string> folder;
        if (!entry.originKnown) {
            const auto chosen =
                m_dialogs.chooseFolder(this, QStringLiteral("Pilih folder untuk memulihkan ") +
                                                 displayText(view::escapedText(entry.record.name)) +
                                                 QStringLiteral(" (asal tidak diketahui):"));
            if (!chosen) {
                ++skipped;
                details << displayText(view::escapedText(entry.record.name)) +
                               QStringLiteral(": dilewati");
                continue;
            }
            const std::string bytes = controls::pathFromText(*chosen);
            // When no canonical form can be had, the folder is passed on as the user chose it.
            folder = m_files.canonicalFolder(bytes).value_or(bytes);
        }
        // The check comes after the folder question, since the quarantine may change while that
        // dialog is open.
        if (const auto changed = changedSinceListed(store, entry)) {
            ++failed;
            details << *changed;
            continue;
        }
        const auto result = store.restore(entry.record.name, folder);
        // The condition picks which counter to increase; the message below is added for success
        // and failure alike.
        ++(result.done() ? done : failed);
        details << displayText(session::quarantineOutcomeText(result));
    }
    finishAction(store, outcomeText(done, QStringLiteral("dipulihkan"), failed, skipped), details);
}

void QuarantineWindow::deletePressed() {
    const auto selected = selectedEntries();
    if (selected.empty()) {
        return;
    }
    const auto answer = m_dialogs.message(
        this, QMessageBox::Question, QStringLiteral("Anda Yakin?"),
        QStringLiteral("Anda yakin akan menghapus ") + QString::number(selected.size()) +
            QStringLiteral(" file ini dari karantina untuk selamanya?"),
        QMessageBox::Yes | QMessageBox::No);
    // Anything but an explicit Yes leaves the files alone.
    if (answer != QMessageBox::Yes) {
        return;
    }
    // Opened only after the answer, so time spent on the question does not age the store.
    response::QuarantineStore store(m_files, m_folder);
    int done = 0;
    int failed = 0;
    QStringList details;
    for (const auto& entry : selected) {
        if (const auto changed = changedSinceListed(store, entry)) {
            ++failed;
            details << *changed;
            continue;
        }
        const auto result = store.purge(entry.record.name);
        ++(result.done() ? done : failed);
        details << displayText(session::quarantineOutcomeText(result));
    }
    // Nothing can be skipped here, because one question covers all the files.
    finishAction(store, outcomeText(done, QStringLiteral("dihapus"), failed, 0), details);
}

} // namespace trelin::auxwindows
