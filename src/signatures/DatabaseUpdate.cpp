/*
 * Replaces the signature database in the user's folder with a newer one, or steps back from the
 * last replacement. Installing reads the file into memory once and works from those bytes: they
 * are parsed, checked against a signature if asked, and only then is the folder opened and locked,
 * the version compared, the present database copied aside and the new one written. Undoing takes
 * the same lock and goes by what installing left: a copy kept aside is put back, and without one
 * the installed database is removed. The presence of that copy is the only record between the two,
 * so installing must write or clear it before it writes the database. The first step that fails
 * ends the run and is named in the outcome.
 */
#include "signatures/DatabaseUpdate.h"

#include "platform/DataFolders.h"
#include "platform/Paths.h"
#include "platform/StepProbe.h"
#include "signatures/DatabaseLocation.h"
#include "signatures/Minisign.h"
#include "signatures/SignatureDatabase.h"

#include <limits>
#include <new>
#include <stdexcept>

namespace trelin::signatures {

namespace {

// A signature file is four short lines; a key file a few keys.
constexpr std::size_t SignatureLimit = 64 * 1024;
constexpr std::size_t KeyFileLimit = 1024 * 1024;
// A database is read whole to be installed, as a scan reads it.
constexpr std::size_t DatabaseLimit = std::numeric_limits<std::size_t>::max();

std::string inFolder(const std::string& folder, std::string_view name) {
    return platform::withTrailingSeparator(folder).append(name);
}

// Unreadable also covers a file over the limit and one that does not fit in memory; Missing means
// only that nothing is at the path.
enum class Read : std::uint8_t { Whole, Missing, Unreadable };

// The whole content of the file `path` names, following a link as a file the user names may
// be; at most `limit` bytes.
Read readFile(platform::FileSystem& files, const std::string& path, std::size_t limit,
              std::string& content) {
    // Asked before opening, because a failed open alone could not tell an absent file from one
    // that is there but cannot be opened, such as a directory.
    const auto info = files.pathInfo(path);
    if (!info) {
        return Read::Missing;
    }
    const auto file = files.openRegularFile(path, platform::LinkPolicy::Follow);
    if (!file) {
        return Read::Unreadable;
    }
    try {
        platform::ByteBuffer buffer;
        // The limit itself is allowed: with SignatureLimit, 65536 bytes pass and 65537 are
        // Unreadable. DatabaseLimit is the largest size_t, so it never refuses by size.
        if (!platform::readToEnd(*file, buffer) || buffer.text().size() > limit) {
            return Read::Unreadable;
        }
        content.assign(buffer.text());
    } catch (const std::bad_alloc&) {
        return Read::Unreadable;
    } catch (const std::length_error&) {
        return Read::Unreadable;
    }
    return Read::Whole;
}

// The database that serves now, by the one rule every front end uses, as it was read to judge
// it: `index` is nothing when none serves.
struct InUse {
    // The index is borrowed from the database, so the two travel together: whoever keeps the
    // pointer must keep this struct alive.
    DatabaseLocation location;
    std::unique_ptr<SignatureDatabase> database;
    const DatabaseIndex* index = nullptr;
    std::uint64_t version() const { return index != nullptr ? index->version() : 0; }
};

// The choice hands back only a location, not what it parsed on the way, so the chosen database is
// read again here and kept for its version and for the list of changes.
InUse databaseInUse(platform::FileSystem& files, const std::vector<std::string>& dataFolders,
                    const std::string& userFolder) {
    InUse inUse{DatabaseLocation::chosen(files, dataFolders, userFolder), nullptr, nullptr};
    inUse.database = std::make_unique<SignatureDatabase>(files, inUse.location);
    if (inUse.location.judge(files, *inUse.database) == DatabaseProblem::None) {
        inUse.index = inUse.database->currentIndex();
    }
    return inUse;
}

// The user's signature folder, made when missing (with the folders above it), held as the
// program's own.
std::unique_ptr<platform::OwnFolder> openUserFolder(platform::FileSystem& files,
                                                    const std::string& folder) {
    // Cuts the folder's own name off its path: "/home/u/data/sig" gives "/home/u/data". This
    // counts on the constructor having stripped trailing separators. A bare relative name leaves
    // nothing above it, and the step that makes folders is skipped.
    const std::string above(platform::withoutTrailingSeparators(
        folder.substr(0, folder.size() - platform::lastComponent(folder).size())));
    if (!above.empty() && !files.pathInfo(above) && !files.makeFolders(above, UserFolderMode)) {
        return nullptr;
    }
    return files.openOwnFolder(folder, UserFolderMode).folder;
}

} // namespace

DatabaseUpdater::DatabaseUpdater(platform::FileSystem& files, std::vector<std::string> dataFolders,
                                 std::string userFolder)
    : m_files(files), m_dataFolders(std::move(dataFolders)),
      m_userFolder(platform::withoutTrailingSeparators(userFolder)) {}

DatabaseUpdater DatabaseUpdater::forProgram(platform::FileSystem& files) {
    return {files, platform::dataFolders(files.programFolder()), platform::userDataFolder()};
}

std::string DatabaseUpdater::userDatabasePath() const {
    return m_userFolder.empty() ? std::string() : inFolder(m_userFolder, DatabaseFileName);
}

// Ends in one of two ways: verified is set, or a refusal is set with the path it is about. The
// caller looks only at the refusal, so a new way out of here must set one unless the signature is
// valid.
void DatabaseUpdater::checkSignature(const std::string& file, std::string_view content,
                                     UpdateOutcome& outcome) {
    const std::string signaturePath = file + std::string(SignatureSuffix);
    std::string signature;
    switch (readFile(m_files, signaturePath, SignatureLimit, signature)) {
    case Read::Whole:
        break;
    case Read::Missing:
        outcome.refusal = UpdateRefusal::SignatureMissing;
        outcome.path = signaturePath;
        return;
    case Read::Unreadable:
        outcome.refusal = UpdateRefusal::SignatureUnreadable;
        outcome.path = signaturePath;
        return;
    }
    std::string keysPath;
    // The first folder with an entry of that name decides. If its key file turns out unreadable or
    // damaged, the update is refused and later folders are not tried.
    for (const auto& folder : m_dataFolders) {
        if (m_files.pathInfo(inFolder(folder, PublicKeysFileName))) {
            keysPath = inFolder(folder, PublicKeysFileName);
            break;
        }
    }
    std::string keyText;
    if (keysPath.empty() || readFile(m_files, keysPath, KeyFileLimit, keyText) != Read::Whole) {
        outcome.refusal = UpdateRefusal::KeysMissing;
        // With no key file found, the message names the place looked at first; the path stays
        // empty only when there are no data folders at all.
        outcome.path = keysPath.empty() && !m_dataFolders.empty()
                           ? inFolder(m_dataFolders.front(), PublicKeysFileName)
                           : keysPath;
        return;
    }
    const auto keys = readPublicKeys(keyText);
    // One bad line rejects the whole key file, even if other lines hold good keys. A file that
    // merely lists no key is refused too, with keyLine left at 0.
    if (keys.badLine != 0 || keys.keys.empty()) {
        outcome.refusal = UpdateRefusal::KeysDamaged;
        outcome.path = keysPath;
        outcome.keyLine = keys.badLine;
        return;
    }
    const auto result = verifyDetached(content, signature, keys.keys);
    switch (result.check) {
    case SignatureCheck::Valid:
        outcome.verified = true;
        outcome.keyId = keyIdText(result.keyId);
        outcome.trustedComment = result.trustedComment;
        return;
    case SignatureCheck::Malformed:
        outcome.refusal = UpdateRefusal::SignatureMalformed;
        outcome.path = signaturePath;
        return;
    case SignatureCheck::UnknownKey:
        outcome.refusal = UpdateRefusal::UnknownKey;
        // Names the key file rather than the signature, since that is where the key is not listed.
        outcome.path = keysPath;
        outcome.keyId = keyIdText(result.keyId);
        return;
    case SignatureCheck::Invalid:
        outcome.refusal = UpdateRefusal::BadSignature;
        outcome.path = signaturePath;
        outcome.keyId = keyIdText(result.keyId);
        return;
    }
}

UpdateOutcome DatabaseUpdater::install(const std::string& file, bool checkSignatureFirst) {
    UpdateOutcome outcome;
    std::string content;
    switch (readFile(m_files, file, DatabaseLimit, content)) {
    case Read::Whole:
        break;
    case Read::Missing:
        outcome.refusal = UpdateRefusal::FileMissing;
        outcome.path = file;
        return outcome;
    case Read::Unreadable:
        outcome.refusal = UpdateRefusal::FileUnreadable;
        outcome.path = file;
        return outcome;
    }
    // Judged by the rule a scan reads it with: a file the scan would call damaged never serves.
    std::optional<DatabaseIndex> index;
    std::optional<DatabaseDamage> damage;
    // Running out of memory while parsing counts as damage of the kind TooLarge, whereas running
    // out while reading the file was already answered as FileUnreadable.
    try {
        index.emplace(platform::ByteBuffer::holding(content));
        damage = index->damage();
    } catch (const std::bad_alloc&) {
        damage = DatabaseDamage{.kind = DatabaseDamage::Kind::TooLarge};
    } catch (const std::length_error&) {
        damage = DatabaseDamage{.kind = DatabaseDamage::Kind::TooLarge};
    }
    if (damage) {
        outcome.refusal = UpdateRefusal::FileDamaged;
        outcome.path = file;
        outcome.damage = std::move(damage);
        return outcome;
    }
    // Filled in before the later checks, so a refusal for the signature, the folder or the version
    // still tells what the file held.
    outcome.version = index->version();
    outcome.entryCount = index->entryCount();
    if (checkSignatureFirst) {
        checkSignature(file, content, outcome);
        if (outcome.refusal != UpdateRefusal::None) {
            return outcome;
        }
    }

    // The user's folder comes after all checks of the file itself, so a damaged or wrongly signed
    // file never causes the folder to be made.
    if (m_userFolder.empty()) {
        outcome.refusal = UpdateRefusal::NoUserFolder;
        return outcome;
    }
    const auto folder = openUserFolder(m_files, m_userFolder);
    if (!folder) {
        outcome.refusal = UpdateRefusal::FolderRefused;
        outcome.path = m_userFolder;
        return outcome;
    }
    // From here to the end no other copy of the program changes the folder's databases: the one
    // in use is judged, kept and replaced as one step.
    const auto lock = folder->lock(std::string(UpdateLockFileName));
    // The lock stays in a local until the function returns. It is declared after the folder, so it
    // is let go before the folder it was taken on.
    if (!lock) {
        outcome.refusal = UpdateRefusal::LockFailed;
        outcome.path = inFolder(m_userFolder, UpdateLockFileName);
        return outcome;
    }
    const InUse inUse = databaseInUse(m_files, m_dataFolders, m_userFolder);
    outcome.versionInUse = inUse.version();
    outcome.pathInUse = inUse.index != nullptr ? inUse.location.path() : std::string();
    // An equal version is refused as well: with 7 in use, 7 is turned down and 8 goes on. The
    // index is tested first because version() is 0 when nothing serves, and a file of version 0
    // would otherwise be refused against no database at all.
    if (inUse.index != nullptr && outcome.version <= inUse.version()) {
        outcome.refusal = UpdateRefusal::NotNewer;
        outcome.path = file;
        return outcome;
    }

    const std::string databaseName(DatabaseFileName);
    const std::string previousName(PreviousDatabaseFileName);
    // Looks at the folder's own file, which need not be the one in use. With 5 here and a shipped
    // 7 serving, installing 8 keeps the 5 aside; undoing puts the 5 back, and the shipped 7 serves
    // again by the usual choice.
    const auto current = folder->info(databaseName);
    if (current && current->kind == platform::EntryKind::RegularFile) {
        const auto before = folder->readSmallFile(databaseName, DatabaseLimit);
        if (!before) {
            outcome.refusal = UpdateRefusal::PreviousUnkept;
            outcome.path = userDatabasePath();
            return outcome;
        }
        // Must come before the new database is written. Killed in between, the folder holds the
        // old database twice, and an undo just puts back the same bytes.
        if (!folder->replaceFile(previousName, *before)) {
            outcome.refusal = UpdateRefusal::WriteFailed;
            outcome.path = inFolder(m_userFolder, PreviousDatabaseFileName);
            return outcome;
        }
    } else if (const auto stale = folder->info(previousName)) {
        // The folder held no database of its own: undoing this update leaves the shipped one,
        // not one an older update replaced.
        if (folder->remove(previousName, stale->stamp) != platform::Change::Done) {
            outcome.refusal = UpdateRefusal::WriteFailed;
            outcome.path = inFolder(m_userFolder, PreviousDatabaseFileName);
            return outcome;
        }
    }
    platform::passStep("update:previousKept");
    if (!folder->replaceFile(databaseName, content)) {
        outcome.refusal = UpdateRefusal::WriteFailed;
        outcome.path = userDatabasePath();
        return outcome;
    }
    platform::passStep("update:installed");
    // The old index was parsed before the file was replaced, so it still describes the earlier
    // database; it is null when none served.
    outcome.changes = changesBetween(inUse.index, *index);
    outcome.installedPath = userDatabasePath();
    return outcome;
}

// Goes back one step at a time and compares no versions. After 8 was installed over 5, the first
// call restores 5 and drops the kept copy; a second call finds no copy and removes the 5 as well,
// leaving the shipped database.
RollbackOutcome DatabaseUpdater::rollBack() {
    RollbackOutcome outcome;
    if (m_userFolder.empty()) {
        outcome.result = RollbackResult::NoUserFolder;
        return outcome;
    }
    outcome.path = userDatabasePath();
    // Answered before the folder is opened, so a user who never had one is told there is nothing
    // to undo, not that the folder was refused.
    if (!m_files.pathInfo(m_userFolder)) {
        outcome.result = RollbackResult::NothingToUndo;
        return outcome;
    }
    const auto folder = m_files.openOwnFolder(m_userFolder, UserFolderMode).folder;
    if (!folder) {
        outcome.result = RollbackResult::FolderRefused;
        outcome.path = m_userFolder;
        return outcome;
    }
    const auto lock = folder->lock(std::string(UpdateLockFileName));
    if (!lock) {
        outcome.result = RollbackResult::LockFailed;
        outcome.path = inFolder(m_userFolder, UpdateLockFileName);
        return outcome;
    }
    const std::string databaseName(DatabaseFileName);
    const std::string previousName(PreviousDatabaseFileName);
    if (const auto previous = folder->info(previousName)) {
        // A kept entry that is not a regular file yields no content and ends as WriteFailed below,
        // with the present database untouched.
        const auto content = previous->kind == platform::EntryKind::RegularFile
                                 ? folder->readSmallFile(previousName, DatabaseLimit)
                                 : std::nullopt;
        // Put back first, then forget: killed between the two, the next undo puts back the same.
        if (!content || !folder->replaceFile(databaseName, *content)) {
            outcome.result = RollbackResult::WriteFailed;
            return outcome;
        }
        platform::passStep("rollback:restored");
        // The result does not depend on this removal: the database is already back, and a copy
        // left behind only makes the next undo restore it again.
        folder->remove(previousName, previous->stamp);
        outcome.result = RollbackResult::PreviousRestored;
        try {
            // Parsed only to report the version. If memory runs out, the version stays 0 and the
            // restore still counts as done.
            outcome.version = DatabaseIndex(platform::ByteBuffer::holding(*content)).version();
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        return outcome;
    }
    // Reached only without a kept copy, which means the last install found no regular database
    // file in the folder to keep, or an undo has already used the copy up.
    if (const auto installed = folder->info(databaseName)) {
        if (folder->remove(databaseName, installed->stamp) != platform::Change::Done) {
            outcome.result = RollbackResult::WriteFailed;
            return outcome;
        }
        outcome.result = RollbackResult::ShippedAgain;
        return outcome;
    }
    outcome.result = RollbackResult::NothingToUndo;
    return outcome;
}

} // namespace trelin::signatures
