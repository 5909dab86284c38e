#pragma once

#include "auxwindows/AuxiliaryWindow.h"
#include "controls/UserDialogs.h"
#include "platform/FileSystem.h"
#include "signatures/SignatureDatabase.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace trelin::controls {
class PushButton;
}

namespace trelin::auxwindows {

struct InspectedFile;

// The temporary database window: the user picks one suspicious file, sees its size, checksum,
// type, packer, compiler, MD5 and SHA-256, and may mark its checksum as a virus for the rest of the
// run.
//
// The mark is set when the window closes (by closeButton, its close box, close() or hide()) with
// the mark box ticked and enabled: it is never set for a file whose box is disabled, so an empty,
// unreadable or over-large file is never marked. A new opening starts with empty fields and
// the mark box disabled and unticked; the mark outlives the window.
class InspectFileWindow final : public AuxiliaryWindow {
    Q_OBJECT

public:
    InspectFileWindow(QWidget* owner, platform::FileSystem& files,
                      signatures::SignatureDatabase& database, controls::UserDialogs& dialogs);

    // Click on browseButton: asks for a file and shows what it is. A cancel changes nothing; a
    // file that cannot be inspected clears the fields and disables the mark box.
    void browsePressed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildLayout();
    QLabel* addLabel(QWidget* parent, const char* name, int left, int top, int width,
                     const QString& caption);
    controls::PushButton* addButton(const char* name, int left, int top, int width,
                                    const QString& caption, const QString& toolTip);
    void showInspection(const QString& path, const InspectedFile& facts);
    // The design values: empty fields, the mark box disabled and unticked.
    void clearFields();

    platform::FileSystem& m_files;
    signatures::SignatureDatabase& m_database;
    controls::UserDialogs& m_dialogs;

    QLineEdit* m_fileName = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_checksum = nullptr;
    QLabel* m_type = nullptr;
    QLabel* m_compiler = nullptr;
    QLabel* m_packer = nullptr;
    QLabel* m_md5 = nullptr;
    QLabel* m_sha256 = nullptr;     // its first 32 digits...
    QLabel* m_sha256Rest = nullptr; // ...and the rest, on the next line
    QCheckBox* m_markAsVirus = nullptr;
};

} // namespace trelin::auxwindows
