#pragma once

#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace trelin::controls {

// What the save dialog answers: the file and the position, in the filters it was given, of
// the type of file chosen.
struct SaveChoice {
    QString file;
    int filter = 0;
};

// The modal dialogs the program asks the user with. The program uses Qt's own; tests put in
// one that answers without showing anything.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // The folder dialog; nothing when the user cancels.
    virtual std::optional<QString> chooseFolder(QWidget* owner, const QString& prompt) = 0;

    virtual QMessageBox::StandardButton message(QWidget* owner, QMessageBox::Icon icon,
                                                const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons) = 0;

    // The open-file dialog for one existing file; nothing when the user cancels. `filter` is
    // in Qt's form ("All (*)"); `folder` is where the dialog starts (empty: its own choice).
    virtual std::optional<QString> chooseOpenFile(QWidget* owner, const QString& title,
                                                  const QString& filter, const QString& folder) = 0;

    // The save dialog for one file; nothing when the user cancels. `filters` are the types of
    // file offered, in Qt's form ("Laporan teks (*.txt)"), the first chosen at first; a name
    // typed without an ending gets the chosen type's. `suggested` is the file it starts with.
    // An existing file is only chosen after the user agreed to replace it.
    virtual std::optional<SaveChoice> chooseSaveFile(QWidget* owner, const QString& title,
                                                     const QStringList& filters,
                                                     const QString& suggested) = 0;
};

// The message for a typed name that names nothing: "NAME", then that no folder (or file) of
// that name was found, and to check the name.
QString notFoundText(const QString& name, bool folder);

// A place the folder dialog lists at the top of its side panel (a mounted flash drive), shown
// by its label.
struct SidebarPlace {
    QUrl folder;
    QString label;
};

// The dialogs QtDialogs shows, built apart so they can be looked at without being shown. Every
// field, button, tooltip and header reads Indonesian whatever translation of Qt is installed or
// missing; the file dialogs are Qt's own (never the desktop's), read-only, and answer a name that
// names nothing with a message of the program's own.
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* owner, QMessageBox::Icon icon,
                                            const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons);
// The folder dialog lists `places` first in its side panel, before the dialog's own.
std::unique_ptr<QFileDialog> makeFolderDialog(QWidget* owner, const QString& prompt,
                                              const QList<SidebarPlace>& places = {});
std::unique_ptr<QFileDialog> makeOpenFileDialog(QWidget* owner, const QString& title,
                                                const QString& filter, const QString& folder);
std::unique_ptr<QFileDialog> makeSaveFileDialog(QWidget* owner, const QString& title,
                                                const QStringList& filters,
                                                const QString& suggested);

// The dialogs of Qt: a folder dialog that accepts a typed path and Enter, and message boxes
// whose buttons read "OK", "Ya", "Tidak" and the like.
class QtDialogs : public UserDialogs {
public:
    QtDialogs() = default;
    // `places` is asked each time the folder dialog opens, so it lists the drives of the moment.
    explicit QtDialogs(std::function<QList<SidebarPlace>()> places) : m_places(std::move(places)) {}

    std::optional<QString> chooseFolder(QWidget* owner, const QString& prompt) override;
    QMessageBox::StandardButton message(QWidget* owner, QMessageBox::Icon icon,
                                        const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons) override;
    std::optional<QString> chooseOpenFile(QWidget* owner, const QString& title,
                                          const QString& filter, const QString& folder) override;
    std::optional<SaveChoice> chooseSaveFile(QWidget* owner, const QString& title,
                                             const QStringList& filters,
                                             const QString& suggested) override;

private:
    std::function<QList<SidebarPlace>()> m_places;
};

} // namespace trelin::controls
