#include "signatures/DatabaseLocation.h"

#include "platform/DataFolders.h"
#include "platform/Paths.h"
#include "signatures/SignatureDatabase.h"

namespace trelin::signatures {

DatabaseLocation DatabaseLocation::forProgram(platform::FileSystem& files) {
    return inFirstOf(files, platform::dataFolders(files.programFolder()));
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

DatabaseProblem DatabaseLocation::judgeFile(platform::FileSystem& files) const {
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
