#include "signatures/DatabaseLocation.h"

#include "platform/Paths.h"
#include "signatures/SignatureDatabase.h"

namespace trelin::signatures {

DatabaseLocation DatabaseLocation::besideProgram(platform::FileSystem& files) {
    return inProgramFolder(files.programFolder());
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
