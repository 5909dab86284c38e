#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::signatures {

class SignatureDatabase;

// The user's signature folder (platform::userDataFolder), held open, when it is there and a
// real folder of the user's own, made private (as the quarantine is); nothing otherwise, with
// `refused` telling a folder that is there but failed the checks. A missing folder is not made
// here: only what puts a file there needs it. Everything read from it is read as an entry of
// the folder held, never through a link.
std::shared_ptr<platform::OpenFolder>
openUserSignatureFolder(platform::FileSystem& files, const std::string& folder, bool& refused);

// The mode of the user's signature folder, as of the quarantine: nobody else may enter it.
inline constexpr unsigned UserFolderMode = 0700;

// The file name of the signature database. The program ships it in its own folder.
inline constexpr std::string_view DatabaseFileName = "Trelin.db";

// Why a signature database cannot serve a scan, for each front end to word for its user.
enum class DatabaseProblem : std::uint8_t {
    None,
    Missing,    // nothing there, or a link that leads nowhere or to anything but a regular file
    Hidden,     // the program's own database is hidden: the system's listing would not show it
    Unreadable, // a regular file that cannot be opened or read
    Damaged,    // it never reaches its end line, or is too large to read, or its version line is
                // at fault (SignatureDatabase::damage says what and where)
};

// What became of the database in the user's own signature folder, when the choice looked there.
enum class UserDatabaseState : std::uint8_t {
    Absent,   // no folder, or no Trelin.db in it: the shipped one serves, as it always did
    InUse,    // it serves: newer than the shipped one, or the shipped one cannot serve
    NotNewer, // sound, but the shipped one is as new or newer (a package upgrade brought it)
    Refused,  // the folder is a link, another user's, or cannot be made private
    Unusable, // the file is a link, not a regular file, or cannot be read
    Damaged,  // it cannot be read to its end line or its version line is at fault
};

// Where the signature database is, and the one rule by which every front end judges it. The
// shipped database may be a symbolic link to a readable regular file, as packagers and users link
// data files; the walk of a scanned tree never follows links, but this file is the program's own.
//
// The user's own signature folder may hold a newer Trelin.db (an update). It is read only through
// that folder held open, after the folder was checked as the quarantine is (a real folder of the
// user's own, made private), and never through a link; and it serves only when it reads whole and
// says a newer version than the shipped one, or the shipped one cannot serve at all. So a user
// database that is damaged, unreadable or refused leaves the program as it is with the shipped
// one alone.
class DatabaseLocation {
public:
    // The database the program uses: chosen between the shipped one (platform::dataFolders) and
    // the one in the user's signature folder (platform::userDataFolder).
    static DatabaseLocation forProgram(platform::FileSystem& files);
    // The same choice between the shipped one in the first of `shippedFolders` that has one and
    // the one in `userFolder` (none when empty). Reads both when the user's folder has one.
    static DatabaseLocation chosen(platform::FileSystem& files,
                                   const std::vector<std::string>& shippedFolders,
                                   const std::string& userFolder);
    // The shipped database: `Trelin.db` in the first of the folders that has one; the first
    // folder's when none has.
    static DatabaseLocation inFirstOf(platform::FileSystem& files,
                                      const std::vector<std::string>& folders);
    // `Trelin.db` in the given program folder.
    static DatabaseLocation inProgramFolder(const std::string& programFolder);
    // A file the user named: whether it is hidden does not matter.
    static DatabaseLocation named(std::string path);

    const std::string& path() const { return m_path; }
    // Whether this is the database of the user's signature folder.
    bool inUserFolder() const { return m_userFolder != nullptr; }
    // What the choice made of the user's database (Absent when none was looked for).
    UserDatabaseState userDatabase() const { return m_userState; }
    // Where the user's database was looked for; empty when it was not.
    const std::string& userDatabasePath() const { return m_userPath; }
    // The other places that were looked at and held nothing, for a message about a database
    // that is missing.
    const std::vector<std::string>& alsoSearched() const { return m_alsoSearched; }

    // Judges the file on disk, then what `database` (which reads this location) parsed of it.
    DatabaseProblem judge(platform::FileSystem& files, SignatureDatabase& database) const;

    // The stamp of the file, and the file opened for reading: by its path (following a link),
    // or, for the user's database, as an entry of its folder held open, never through a link.
    std::optional<platform::FileStamp> stamp(platform::FileSystem& files) const;
    std::unique_ptr<platform::InputFile> open(platform::FileSystem& files) const;

private:
    DatabaseLocation(std::string path, bool programOwn)
        : m_path(std::move(path)), m_programOwn(programOwn) {}

    DatabaseProblem judgeFile(platform::FileSystem& files) const;

    std::string m_path;
    bool m_programOwn;
    std::vector<std::string> m_alsoSearched;
    // The user's signature folder, held open: checked once, then every read goes through it.
    std::shared_ptr<platform::OpenFolder> m_userFolder;
    UserDatabaseState m_userState = UserDatabaseState::Absent;
    std::string m_userPath;
};

} // namespace trelin::signatures
