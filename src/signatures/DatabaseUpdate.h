#pragma once

#include "platform/FileSystem.h"
#include "signatures/DatabaseChanges.h"
#include "signatures/DatabaseDamage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::signatures {

// The public keys an update must be signed with, in the program's data folder.
inline constexpr std::string_view PublicKeysFileName = "trelin.pub";
// A new database's detached signature is its name with this added.
inline constexpr std::string_view SignatureSuffix = ".minisig";
// In the user's signature folder: the database an update replaced, and the lock every change of
// the folder's databases takes.
inline constexpr std::string_view PreviousDatabaseFileName = "Trelin-sebelumnya.db";
inline constexpr std::string_view UpdateLockFileName = "Trelin.kunci";

// Why an update was not installed. Nothing in use changes in any of these cases.
enum class UpdateRefusal : std::uint8_t {
    None,
    NoUserFolder,        // no home or local application data folder to name the folder by
    FolderRefused,       // the user's signature folder is a link, another user's, or cannot be
                         // made (or made private)
    FileMissing,         // the new database is not there
    FileUnreadable,      // not a regular file, or it cannot be read whole
    FileDamaged,         // it does not read to its end line, or its version line is at fault
    SignatureMissing,    // no FILE.minisig beside it
    SignatureUnreadable, // FILE.minisig cannot be read
    SignatureMalformed,  // FILE.minisig is no signature of the minisign format
    KeysMissing,         // no trelin.pub in the program's data folders, or it cannot be read
    KeysDamaged,         // trelin.pub has a line that is no key, or lists no key
    UnknownKey,          // signed with a key trelin.pub does not list
    BadSignature,        // the signature does not verify: the file or its signature changed
    NotNewer,            // its version is not newer than the one of the database in use
    LockFailed,          // the folder's lock could not be had
    PreviousUnkept,      // the database being replaced could not be read to be kept
    WriteFailed,         // the new database could not be written (the folder's file is as it was)
};

struct UpdateOutcome {
    UpdateRefusal refusal = UpdateRefusal::None;
    // The file a refusal is about: the database, its signature, the key file or the folder.
    std::string path;
    std::optional<DatabaseDamage> damage; // FileDamaged
    std::size_t keyLine = 0;              // KeysDamaged: the line at fault; 0 when none is
    // The signature's key as minisign prints it (UnknownKey, BadSignature, and an installed
    // update that was verified).
    std::string keyId;
    bool verified = false; // installed after its signature was checked
    std::string trustedComment;
    std::uint64_t version = 0;      // of the new database
    std::uint64_t versionInUse = 0; // of the one in use before (0: none, or without a version)
    std::string pathInUse;          // the database in use before; empty when none could serve
    std::size_t entryCount = 0;     // of the new database
    DatabaseChanges changes;        // against the one in use before
    std::string installedPath;      // where the new database now is
};

// What undoing the last update did.
enum class RollbackResult : std::uint8_t {
    PreviousRestored, // the database the last update replaced is back
    ShippedAgain,     // the last update replaced none: its database went, the shipped one serves
    NothingToUndo,    // the user's signature folder holds no database an update put there
    NoUserFolder,
    FolderRefused,
    LockFailed,
    WriteFailed, // nothing was changed
};

struct RollbackOutcome {
    RollbackResult result = RollbackResult::NothingToUndo;
    std::string path;          // the user's database, or the folder refused
    std::uint64_t version = 0; // PreviousRestored: the version put back
};

// Installs a new signature database into the user's signature folder, and undoes the last
// install. Every change takes the folder's lock, judges the database in use under it (as
// DatabaseLocation chooses it), and writes by OwnFolder::replaceFile, a flushed new file renamed
// into place: killed at any moment it leaves the database in use whole, either the one before
// or the new one. The bytes installed are the very bytes that were read, judged and verified.
class DatabaseUpdater {
public:
    // `dataFolders`: where the shipped database and trelin.pub are looked for, in order;
    // `userFolder`: the user's signature folder (none when empty).
    DatabaseUpdater(platform::FileSystem& files, std::vector<std::string> dataFolders,
                    std::string userFolder);
    static DatabaseUpdater forProgram(platform::FileSystem& files);

    // Installs the database `file` when it reads whole, is newer than the one in use and, with
    // `checkSignature`, its FILE.minisig verifies against a key of trelin.pub. The one it
    // replaces in the user's folder is kept as Trelin-sebelumnya.db.
    UpdateOutcome install(const std::string& file, bool checkSignature);
    // Puts back the database the last install replaced; when it replaced none, removes the
    // installed one, so the shipped one serves again.
    RollbackOutcome rollBack();

    // Where the user's database is (empty when there is no user's folder).
    std::string userDatabasePath() const;

private:
    void checkSignature(const std::string& file, std::string_view content, UpdateOutcome& outcome);

    platform::FileSystem& m_files;
    std::vector<std::string> m_dataFolders;
    std::string m_userFolder;
};

} // namespace trelin::signatures
