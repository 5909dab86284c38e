#pragma once

#include "auxwindows/AuxiliaryWindow.h"
#include "platform/FileSystem.h"
#include "signatures/DatabaseLocation.h"

#include <QString>
#include <string>

class QLabel;
class QListWidget;

namespace trelin::controls {
class PushButton;
}

namespace trelin::auxwindows {

// "Virus Signature": the names of every virus the scanner knows, the signature database's in
// file order and then the built-in ones, numbered in one running sequence, with the count
// below. The list is built from the database as it is on disk each time the window opens. The
// owner is disabled while the window is open. When the user's signature folder holds a database,
// a line below the count says which database is in use and its version.
class SignatureListWindow final : public AuxiliaryWindow {
    Q_OBJECT

public:
    SignatureListWindow(QWidget* owner, platform::FileSystem& files,
                        signatures::DatabaseLocation database);

    // The note that follows the count when the database could not be read to its end line.
    static QString incompleteNote();
    // The line that says which database is in use: "Database: PATH, versi N".
    static QString databaseLine(const QString& path, std::uint64_t version);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void fillList();

    platform::FileSystem& m_files;
    signatures::DatabaseLocation m_database;
    QLabel* m_signatureCount = nullptr;
    QLabel* m_databaseInUse = nullptr; // only when the user's folder holds a database
    QListWidget* m_signatureList = nullptr;
    controls::PushButton* m_closeButton = nullptr;
};

} // namespace trelin::auxwindows
