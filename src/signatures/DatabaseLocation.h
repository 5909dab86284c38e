#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::signatures {

class SignatureDatabase;

// The file name of the signature database. The program ships it in its own folder.
inline constexpr std::string_view DatabaseFileName = "Trelin.db";

// Why a signature database cannot serve a scan, for each front end to word for its user.
enum class DatabaseProblem : std::uint8_t {
    None,
    Missing,    // nothing there, or a link that leads nowhere or to anything but a regular file
    Hidden,     // the program's own database is hidden: the system's listing would not show it
    Unreadable, // a regular file that cannot be opened or read
    Damaged,    // it never reaches its end line, or is too large to read: some or all entries
                // cannot be looked up (SignatureDatabase::damage says what and where)
};

// Where the signature database is, and the one rule by which every front end judges it. The
// database may be a symbolic link to a readable regular file, as packagers and users link data
// files; the walk of a scanned tree never follows links, but this file is the program's own.
class DatabaseLocation {
public:
    // `Trelin.db` in the first of the program's data folders that has one (platform::dataFolders:
    // beside the program, then where it is installed); the first folder's when none has.
    static DatabaseLocation forProgram(platform::FileSystem& files);
    static DatabaseLocation inFirstOf(platform::FileSystem& files,
                                      const std::vector<std::string>& folders);
    // `Trelin.db` in the given program folder.
    static DatabaseLocation inProgramFolder(const std::string& programFolder);
    // A file the user named: whether it is hidden does not matter.
    static DatabaseLocation named(std::string path);

    const std::string& path() const { return m_path; }
    // The other places that were looked at and held nothing, for a message about a database
    // that is missing.
    const std::vector<std::string>& alsoSearched() const { return m_alsoSearched; }

    // Judges the file on disk, then what `database` (which reads this path) parsed of it.
    DatabaseProblem judge(platform::FileSystem& files, SignatureDatabase& database) const;

private:
    DatabaseLocation(std::string path, bool programOwn)
        : m_path(std::move(path)), m_programOwn(programOwn) {}

    DatabaseProblem judgeFile(platform::FileSystem& files) const;

    std::string m_path;
    bool m_programOwn;
    std::vector<std::string> m_alsoSearched;
};

} // namespace trelin::signatures
