#include "controls/UserDialogs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeView>
#include <array>

namespace trelin::controls {
namespace {

struct ButtonText {
    QMessageBox::StandardButton button;
    const char* text;
};
constexpr std::array MessageButtons{
    ButtonText{QMessageBox::Ok, "OK"},           ButtonText{QMessageBox::Cancel, "Batal"},
    ButtonText{QMessageBox::Yes, "&Ya"},         ButtonText{QMessageBox::No, "&Tidak"},
    ButtonText{QMessageBox::Close, "&Tutup"},    ButtonText{QMessageBox::Abort, "Hen&tikan"},
    ButtonText{QMessageBox::Retry, "&Ulangi"},   ButtonText{QMessageBox::Ignore, "&Abaikan"},
    ButtonText{QMessageBox::Open, "&Buka"},      ButtonText{QMessageBox::Save, "&Simpan"},
    ButtonText{QMessageBox::Apply, "&Terapkan"}, ButtonText{QMessageBox::Help, "Bantuan"},
};

// The file dialog's tool buttons: tooltip and accessible name, then the accessible description.
struct ToolText {
    const char* objectName;
    const char* name;
    const char* description;
};
constexpr std::array ToolButtons{
    ToolText{"backButton", "Kembali", "Kembali ke folder sebelumnya"},
    ToolText{"forwardButton", "Maju", "Maju ke folder berikutnya"},
    ToolText{"toParentButton", "Folder induk", "Naik ke folder induk"},
    ToolText{"newFolderButton", "Buat folder baru", "Buat folder baru"},
    ToolText{"listModeButton", "Tampilan daftar", "Tampilkan sebagai daftar"},
    ToolText{"detailModeButton", "Tampilan rincian", "Tampilkan dengan rincian"},
};

struct ActionText {
    const char* objectName;
    const char* text;
};
constexpr std::array MenuActions{
    ActionText{"qt_rename_action", "&Ubah nama"},
    ActionText{"qt_delete_action", "&Hapus"},
    ActionText{"qt_show_hidden_action", "Tampilkan file &tersembunyi"},
    ActionText{"qt_new_folder_action", "Folder &baru"},
};

constexpr std::array ColumnNames{"Nama", "Ukuran", "Jenis", "Tanggal Diubah"};

// The column headers of the file list; the file system model only has Qt's own words.
class ColumnHeaders final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            static_cast<std::size_t>(section) < ColumnNames.size()) {
            return QString::fromUtf8(ColumnNames[static_cast<std::size_t>(section)]);
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// The "Jenis" column's words. The model asks from its own thread, so this holds no state.
class FileKinds final : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) {
            return QStringLiteral("Drive");
        }
        if (info.isDir()) {
            return QStringLiteral("Folder");
        }
        if (info.isFile() && !info.suffix().isEmpty()) {
            return QStringLiteral("File ") + info.suffix();
        }
        return QStringLiteral("File");
    }
};

FileKinds& fileKinds() {
    // Never destroyed: a dialog's model may still ask it from its thread while it closes.
    static auto* const kinds = new FileKinds;
    return *kinds;
}

// Qt names the entry for the whole machine in the side list and in the "Lihat di" list itself,
// and puts it back whenever the list is filled again.
void nameTheComputer(QAbstractItemModel& model, const QString& qtsName) {
    const auto rename = [&model, qtsName] {
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex entry = model.index(row, 0);
            if (entry.data().toString() == qtsName) {
                model.setData(entry, QStringLiteral("Komputer"));
            }
        }
    };
    rename();
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, rename);
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model, rename);
}

// The ending a type of file gives a name: "txt" of "Laporan teks (*.txt)".
QString endingOf(const QString& filter) {
    const auto start = filter.indexOf(QStringLiteral("*."));
    if (start < 0) {
        return {};
    }
    const auto end = filter.indexOf(QRegularExpression(QStringLiteral("[ )]")), start);
    return filter.mid(start + 2, end < 0 ? -1 : end - start - 2);
}

// The side panel's model keeps each place's folder under this role (Qt's QUrlModel::UrlRole),
// and names a place by its folder again whenever it is filled or a folder changes: the labels
// are put back each time.
constexpr int SidebarUrlRole = Qt::UserRole + 1;

void labelThePlaces(QAbstractItemModel& model, const QList<SidebarPlace>& places) {
    const auto relabel = [&model, places] {
        for (int row = 0; row < model.rowCount() && row < places.size(); ++row) {
            const QModelIndex entry = model.index(row, 0);
            if (entry.data(SidebarUrlRole).toUrl() == places[row].folder) {
                model.setData(entry, places[row].label);
            }
        }
    };
    relabel();
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, relabel);
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model, relabel);
}

// Qt's file dialog, with the answer to a typed name that names nothing in Indonesian.
class ProgramFileDialog final : public QFileDialog {
public:
    explicit ProgramFileDialog(QWidget* owner) : QFileDialog(owner) {}
    ProgramFileDialog(const ProgramFileDialog&) = delete;
    ProgramFileDialog& operator=(const ProgramFileDialog&) = delete;
    // Qt keeps the side panel's places in its settings when a dialog closes: the drives of the
    // moment go, so no later dialog lists a drive long taken out.
    ~ProgramFileDialog() override {
        if (m_ownPlaces) {
            setSidebarUrls(*m_ownPlaces);
        }
    }

    // `places` first in the side panel, before the dialog's own, each by its label.
    void showPlacesFirst(const QList<SidebarPlace>& places) {
        if (places.isEmpty()) {
            return;
        }
        m_ownPlaces = sidebarUrls();
        QList<QUrl> urls;
        for (const auto& place : places) {
            urls << place.folder;
        }
        for (const QUrl& own : *m_ownPlaces) {
            if (!urls.contains(own)) {
                urls << own;
            }
        }
        setSidebarUrls(urls);
        if (auto* sidebar = findChild<QAbstractItemView*>(QStringLiteral("sidebar"))) {
            labelThePlaces(*sidebar->model(), places);
        }
    }

    void accept() override {
        if (acceptMode() == QFileDialog::AcceptSave) {
            acceptSave();
            return;
        }
        const QStringList chosen = selectedFiles();
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // A "$NAME" the dialog looks up in the environment itself.
        const bool variable = edit != nullptr && edit->text().startsWith(QLatin1Char('$'));
        if (!chosen.isEmpty() && !variable && !QFileInfo::exists(chosen.first())) {
            const QString text = notFoundText(QFileInfo(chosen.first()).fileName(),
                                              fileMode() == QFileDialog::Directory);
            makeMessageBox(this, QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok)
                ->exec();
            return;
        }
        QFileDialog::accept();
    }

private:
    // A file that is there is replaced only when the user says so, in the program's words; a
    // folder typed is entered, as Qt's dialog does.
    void acceptSave() {
        // A name without an ending takes the ending of the type of file chosen now.
        setDefaultSuffix(endingOf(selectedNameFilter()));
        const QStringList chosen = selectedFiles();
        const QFileInfo file(chosen.isEmpty() ? QString() : chosen.first());
        if (!chosen.isEmpty() && !file.isDir() && (file.exists() || file.isSymLink())) {
            const auto answer =
                makeMessageBox(this, QMessageBox::Question, windowTitle(),
                               file.fileName() + QStringLiteral(" sudah ada.\nGanti file itu?"),
                               QMessageBox::Yes | QMessageBox::No)
                    ->exec();
            if (answer != QMessageBox::Yes) {
                return;
            }
        }
        QFileDialog::accept();
    }

    std::optional<QList<QUrl>> m_ownPlaces;
};

// Built the same way for both uses: Qt's own widgets, so every text below can be set, and
// read-only, so choosing a file can neither rename nor delete one.
std::unique_ptr<ProgramFileDialog> makeFileDialog(QWidget* owner, const QString& title,
                                                  QFileDialog::FileMode mode,
                                                  QFileDialog::Options options) {
    auto dialog = std::make_unique<ProgramFileDialog>(owner);
    dialog->setOptions(options | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    dialog->setWindowTitle(title);
    dialog->setFileMode(mode);
    dialog->setIconProvider(&fileKinds());
    dialog->setProxyModel(new ColumnHeaders(dialog.get()));

    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("Lihat di:"));
    dialog->setLabelText(QFileDialog::FileName, mode == QFileDialog::Directory
                                                    ? QStringLiteral("&Nama folder:")
                                                    : QStringLiteral("&Nama file:"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Jenis file:"));
    dialog->setLabelText(QFileDialog::Accept, mode == QFileDialog::Directory
                                                  ? QStringLiteral("&Pilih")
                                                  : QStringLiteral("&Buka"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("&Batal"));

    for (const ToolText& tool : ToolButtons) {
        if (auto* button = dialog->findChild<QToolButton*>(QString::fromLatin1(tool.objectName))) {
            button->setToolTip(QString::fromUtf8(tool.name));
            button->setAccessibleName(QString::fromUtf8(tool.name));
            button->setAccessibleDescription(QString::fromUtf8(tool.description));
        }
    }
    for (const ActionText& entry : MenuActions) {
        if (auto* action = dialog->findChild<QAction*>(QString::fromLatin1(entry.objectName))) {
            action->setText(QString::fromUtf8(entry.text));
            action->setToolTip(QString(action->text()).remove(QLatin1Char('&')));
        }
    }
    if (auto* sidebar = dialog->findChild<QWidget*>(QStringLiteral("sidebar"))) {
        sidebar->setAccessibleName(QStringLiteral("Tempat"));
        sidebar->setAccessibleDescription(QStringLiteral("Daftar tempat dan penanda"));
    }
    for (const char* list : {"listView", "treeView"}) {
        if (auto* view = dialog->findChild<QWidget*>(QString::fromLatin1(list))) {
            view->setAccessibleName(QStringLiteral("Daftar file"));
        }
    }
    // The header's own menu shows and hides the columns after the first.
    if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QList<QAction*> columns = tree->header()->actions();
        for (qsizetype i = 0; i < columns.size() && i + 1 < qsizetype(ColumnNames.size()); ++i) {
            columns[i]->setText(QStringLiteral("Tampilkan ") +
                                QString::fromUtf8(ColumnNames[static_cast<std::size_t>(i + 1)]));
        }
    }
    if (const auto* files = qobject_cast<const QFileSystemModel*>(
            dialog->proxyModel() != nullptr ? dialog->proxyModel()->sourceModel() : nullptr)) {
        const QString computer = files->myComputer().toString();
        if (auto* sidebar = dialog->findChild<QAbstractItemView*>(QStringLiteral("sidebar"))) {
            nameTheComputer(*sidebar->model(), computer);
        }
        if (auto* lookIn = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"))) {
            nameTheComputer(*lookIn->model(), computer);
        }
    }
    // In folder mode the type list holds one fixed entry.
    if (mode == QFileDialog::Directory) {
        if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            for (int i = 0; i < types->count(); ++i) {
                types->setItemText(i, QStringLiteral("Folder"));
            }
        }
    }
    return dialog;
}

// Where an open-file dialog starts: `start` itself when it is a folder, else its folder with
// its name typed in.
void startAt(QFileDialog& dialog, const QString& start) {
    if (start.isEmpty()) {
        return;
    }
    const QFileInfo info(start);
    if (info.isDir()) {
        dialog.setDirectory(start);
        return;
    }
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
}

} // namespace

QString notFoundText(const QString& name, bool folder) {
    return name + (folder ? QStringLiteral("\nFolder tidak ditemukan.\nPeriksa nama folder "
                                           "yang diberikan.")
                          : QStringLiteral("\nFile tidak ditemukan.\nPeriksa nama file yang "
                                           "diberikan."));
}

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* owner, QMessageBox::Icon icon,
                                            const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons) {
    auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, owner);
    for (const ButtonText& entry : MessageButtons) {
        if (QAbstractButton* button = box->button(entry.button)) {
            button->setText(QString::fromUtf8(entry.text));
        }
    }
    return box;
}

std::unique_ptr<QFileDialog> makeFolderDialog(QWidget* owner, const QString& prompt,
                                              const QList<SidebarPlace>& places) {
    auto dialog = makeFileDialog(owner, prompt, QFileDialog::Directory, QFileDialog::ShowDirsOnly);
    dialog->showPlacesFirst(places);
    return dialog;
}

std::unique_ptr<QFileDialog> makeOpenFileDialog(QWidget* owner, const QString& title,
                                                const QString& filter, const QString& folder) {
    auto dialog = makeFileDialog(owner, title, QFileDialog::ExistingFile, {});
    dialog->setNameFilter(filter.isEmpty() ? QStringLiteral("Semua file (*)") : filter);
    startAt(*dialog, folder);
    return dialog;
}

std::unique_ptr<QFileDialog> makeSaveFileDialog(QWidget* owner, const QString& title,
                                                const QStringList& filters,
                                                const QString& suggested) {
    // Not read-only: a file is written where the user says, in a new folder if need be.
    auto dialog = makeFileDialog(owner, title, QFileDialog::AnyFile, {});
    dialog->setOption(QFileDialog::ReadOnly, false);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true); // asked in our own words
    // The accept mode sets both buttons' texts anew.
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("&Simpan"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("&Batal"));
    dialog->setNameFilters(filters);
    startAt(*dialog, suggested);
    return dialog;
}

std::optional<QString> QtDialogs::chooseFolder(QWidget* owner, const QString& prompt) {
    // Qt's own dialog: it takes a typed path followed by Enter, also where no desktop portal
    // or native dialog exists.
    const auto dialog =
        makeFolderDialog(owner, prompt, m_places ? m_places() : QList<SidebarPlace>());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString folder = dialog->selectedFiles().first();
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

QMessageBox::StandardButton QtDialogs::message(QWidget* owner, QMessageBox::Icon icon,
                                               const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons) {
    const auto box = makeMessageBox(owner, icon, title, text, buttons);
    return static_cast<QMessageBox::StandardButton>(box->exec());
}

std::optional<QString> QtDialogs::chooseOpenFile(QWidget* owner, const QString& title,
                                                 const QString& filter, const QString& folder) {
    const auto dialog = makeOpenFileDialog(owner, title, filter, folder);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString file = dialog->selectedFiles().first();
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return file;
}

std::optional<SaveChoice> QtDialogs::chooseSaveFile(QWidget* owner, const QString& title,
                                                    const QStringList& filters,
                                                    const QString& suggested) {
    const auto dialog = makeSaveFileDialog(owner, title, filters, suggested);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString file = dialog->selectedFiles().first();
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return SaveChoice{file,
                      std::max(0, static_cast<int>(filters.indexOf(dialog->selectedNameFilter())))};
}

} // namespace trelin::controls
