#pragma once

#include "auxwindows/AuxiliaryWindow.h"
#include "controls/UserDialogs.h"
#include "platform/FileSystem.h"
#include "response/QuarantineStore.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class QLabel;
class QTreeWidget;

namespace trelin::controls {
class PushButton;
}

namespace trelin::auxwindows {

// "Karantina": the files in the quarantine folder with their virus name, original path, size
// and quarantine time. Pulihkan puts every selected file back where it came from (asking for a
// folder for a file of unknown origin), Hapus deletes them for good after a question; the
// status line says what happened and the list is read again after every action. The owner is
// disabled while the window is open.
//
// Each reading and each action uses a store opened for it: the records are read from disk
// every time, so a quarantine the main window added to meanwhile is never written over with an
// older list.
class QuarantineWindow final : public AuxiliaryWindow {
    Q_OBJECT

public:
    QuarantineWindow(QWidget* owner, platform::FileSystem& files, std::string quarantineFolder,
                     controls::UserDialogs& dialogs);

    // What a file of unknown origin shows in place of its path.
    static QString unknownOrigin();

    // The clicks on Pulihkan and Hapus: act on every selected file, then read the list again.
    void restorePressed();
    void deletePressed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    // Reads the quarantine into the list; false (the problem in the status line) when it
    // cannot be read.
    bool fillList(response::QuarantineStore& store);
    std::vector<response::QuarantineEntry> selectedEntries() const;
    void selectionChanged();
    // The status line: `text`, and the per-file messages of the last action as its tooltip.
    void showStatus(const QString& text, const QStringList& details = {});
    // After an action: its outcome, the list read again, and the problem when it cannot be.
    void finishAction(response::QuarantineStore& store, const QString& outcome,
                      const QStringList& details);

    platform::FileSystem& m_files;
    std::string m_folder;
    controls::UserDialogs& m_dialogs;
    // The entries the list shows, in its order: actions take their names from here, never from
    // the text shown.
    std::vector<response::QuarantineEntry> m_entries;

    QTreeWidget* m_quarantineList = nullptr;
    QLabel* m_status = nullptr;
    controls::PushButton* m_restoreButton = nullptr;
    controls::PushButton* m_deleteButton = nullptr;
    controls::PushButton* m_closeButton = nullptr;
};

} // namespace trelin::auxwindows
