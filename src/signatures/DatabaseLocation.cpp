#include "signatures/DatabaseLocation.h"

#include "platform/DataFolders.h"
#include "platform/Paths.h"
#include "signatures/SignatureDatabase.h"

namespace trelin::signatures {

namespace {

struct Reading {
    DatabaseProblem problem = DatabaseProblem::Missing;
    std::uint64_t version = 0;
};

// Reads and judges the database of a location, as a session would.
Reading readingOf(platform::FileSystem& files, const DatabaseLocation& location) {
    SignatureDatabase database(files, location);
    Reading reading{location.judge(files, database)};
    if (reading.problem == DatabaseProblem::None) {
        const DatabaseIndex* index = database.currentIndex();
        reading.version = index != nullptr ? index->version() : 0;
    }
    return reading;
}

} // namespace

std::shared_ptr<platform::OpenFolder>
openUserSignatureFolder(platform::FileSystem& files, const std::string& folder, bool& refused) {
    refused = false;
    if (!files.pathInfo(folder)) {
        return nullptr;
    }
    refused = true;
    if (!files.openOwnFolder(folder, UserFolderMode).folder) {
        return nullptr;
    }
    // The folder held is the one judged only when it is, by identity, the user's own real folder
    // the path names now: one swapped in between the two looks is refused.
    std::shared_ptr<platform::OpenFolder> held = files.openFolder(folder);
    const auto heldIdentity = held ? held->identity() : std::nullopt;
    const auto ownIdentity = files.ownFolderIdentity(folder);
    if (!heldIdentity || !ownIdentity || !(*heldIdentity == *ownIdentity)) {
        return nullptr;
    }
    refused = false;
    return held;
}

DatabaseLocation DatabaseLocation::forProgram(platform::FileSystem& files) {
    return chosen(files, platform::dataFolders(files.programFolder()), platform::userDataFolder());
}

DatabaseLocation DatabaseLocation::chosen(platform::FileSystem& files,
                                          const std::vector<std::string>& shippedFolders,
                                          const std::string& userFolder) {
    auto shipped = inFirstOf(files, shippedFolders);
    if (userFolder.empty()) {
        return shipped;
    }
    DatabaseLocation user(platform::withTrailingSeparator(
                              std::string(platform::withoutTrailingSeparators(userFolder)))
                              .append(DatabaseFileName),
                          false);
    shipped.m_userPath = user.m_path;
    user.m_userPath = user.m_path;
    bool refused = false;
    user.m_userFolder = openUserSignatureFolder(files, userFolder, refused);
    if (!user.m_userFolder) {
        shipped.m_userState = refused ? UserDatabaseState::Refused : UserDatabaseState::Absent;
        return shipped;
    }
    const auto info = user.m_userFolder->pathInfo(std::string(DatabaseFileName));
    if (!info) {
        return shipped; // an empty folder: nothing to choose from
    }
    const Reading fromUser = readingOf(files, user);
    switch (fromUser.problem) {
    case DatabaseProblem::None:
        break;
    case DatabaseProblem::Damaged:
        shipped.m_userState = UserDatabaseState::Damaged;
        return shipped;
    case DatabaseProblem::Missing:
    case DatabaseProblem::Hidden:
    case DatabaseProblem::Unreadable:
        shipped.m_userState = UserDatabaseState::Unusable;
        return shipped;
    }
    // A shipped database as new as the user's wins: a package upgrade brings a newer one, and a
    // tie keeps what the program came with. One that cannot serve loses to a sound one.
    const Reading fromShipped = readingOf(files, shipped);
    if (fromShipped.problem == DatabaseProblem::None && fromShipped.version >= fromUser.version) {
        shipped.m_userState = UserDatabaseState::NotNewer;
        return shipped;
    }
    user.m_userState = UserDatabaseState::InUse;
    return user;
}

DatabaseLocation DatabaseLocation::inFirstOf(platform::FileSystem& files,
                                             const std::vector<std::string>& folders) {
    // Anything at the name counts: a file beside the program that cannot serve must be reported
    // as it is, not passed over for an installed one the user did not mean.
    for (const auto& folder : folders) {
        auto location = inProgramFolder(folder);
        if (files.pathInfo(location.path())) {
            return location;
        }
    }
    auto location = inProgramFolder(folders.empty() ? files.programFolder() : folders.front());
    for (std::size_t i = 1; i < folders.size(); ++i) {
        location.m_alsoSearched.push_back(inProgramFolder(folders[i]).path());
    }
    return location;
}

DatabaseLocation DatabaseLocation::inProgramFolder(const std::string& programFolder) {
    return {platform::withTrailingSeparator(programFolder).append(DatabaseFileName), true};
}

DatabaseLocation DatabaseLocation::named(std::string path) {
    return {std::move(path), false};
}

std::optional<platform::FileStamp> DatabaseLocation::stamp(platform::FileSystem& files) const {
    if (!m_userFolder) {
        return files.stampFollowingLinks(m_path);
    }
    const auto info = m_userFolder->pathInfo(std::string(DatabaseFileName));
    if (!info || info->kind != platform::EntryKind::RegularFile) {
        return std::nullopt;
    }
    return info->stamp;
}

std::unique_ptr<platform::InputFile> DatabaseLocation::open(platform::FileSystem& files) const {
    if (!m_userFolder) {
        return files.openRegularFile(m_path, platform::LinkPolicy::Follow);
    }
    return m_userFolder->openRegularFile(std::string(DatabaseFileName));
}

DatabaseProblem DatabaseLocation::judgeFile(platform::FileSystem& files) const {
    if (m_userFolder) {
        // Only a regular file of the folder serves; a link there leads where the user's folder
        // was never checked.
        const auto info = m_userFolder->pathInfo(std::string(DatabaseFileName));
        if (!info || info->kind != platform::EntryKind::RegularFile) {
            return DatabaseProblem::Missing;
        }
        return open(files) != nullptr ? DatabaseProblem::None : DatabaseProblem::Unreadable;
    }
    const auto info = files.pathInfo(m_path);
    if (!info) {
        return DatabaseProblem::Missing;
    }
    if (m_programOwn && info->hidden) {
        return DatabaseProblem::Hidden;
    }
    switch (info->kind) {
    case platform::EntryKind::Directory:
        return DatabaseProblem::Missing;
    case platform::EntryKind::Unknown:
        return DatabaseProblem::Unreadable;
    case platform::EntryKind::RegularFile:
        return files.openRegularFile(m_path, platform::LinkPolicy::Refuse) != nullptr
                   ? DatabaseProblem::None
                   : DatabaseProblem::Unreadable;
    case platform::EntryKind::Other:
        // A link: only one that leads to a regular file it can read serves.
        break;
    }
    return files.openRegularFile(m_path, platform::LinkPolicy::Follow) != nullptr
               ? DatabaseProblem::None
               : DatabaseProblem::Missing;
}

DatabaseProblem DatabaseLocation::judge(platform::FileSystem& files,
                                        SignatureDatabase& database) const {
    if (const auto problem = judgeFile(files); problem != DatabaseProblem::None) {
        return problem;
    }
    if (database.damage()) {
        return DatabaseProblem::Damaged;
    }
    return database.currentIndex() != nullptr ? DatabaseProblem::None : DatabaseProblem::Unreadable;
}

} // namespace trelin::signatures
