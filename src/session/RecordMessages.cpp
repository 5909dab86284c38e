/*
 * Words why a scan's record could not be kept, written in full or read back. Folder problems get
 * their reason from folderWords, whether met while saving or while reading, and withFolder adds
 * the path at the end. Ids and paths are escaped here, so the lines can be shown without escaping
 * them again.
 */
#include "session/RecordMessages.h"

#include "view/ReportLines.h"

namespace trelin::session {

namespace {

// Gives a bare reason without capital or period, made to stand in brackets after the main clause.
// Unusable shares the last return with values outside the cases.
std::string folderWords(history::RecordFolderProblem problem) {
    using history::RecordFolderProblem;
    switch (problem) {
    case RecordFolderProblem::None:
        return {};
    case RecordFolderProblem::NoPlace:
        return "tidak ada folder rumah untuk menyimpannya";
    case RecordFolderProblem::Link:
        return "folder riwayat berupa tautan";
    case RecordFolderProblem::NotAFolder:
        return "folder riwayat bukan folder";
    case RecordFolderProblem::OtherOwner:
        return "folder riwayat milik pengguna lain";
    case RecordFolderProblem::Unusable:
        break;
    }
    return "folder riwayat tidak dapat dibuat, dibuka, atau dijadikan privat";
}

// An empty folder adds nothing, which keeps the line from ending in a dangling ": " when there is
// no path to show.
std::string withFolder(std::string words, const std::string& folder) {
    if (!folder.empty()) {
        words.append(": ").append(view::escapedPath(folder));
    }
    return words;
}

} // namespace

std::string recordFolderWarning(history::RecordFolderProblem problem, const std::string& folder) {
    // Has to come first: folderWords gives no words for None, and the warning would be left with
    // empty brackets.
    if (problem == history::RecordFolderProblem::None) {
        return {};
    }
    return withFolder("riwayat pemeriksaan tidak disimpan (" + folderWords(problem) + ")", folder);
}

std::string recordWriteWarning(const std::string& folder) {
    return withFolder("riwayat pemeriksaan tidak dapat ditulis lengkap", folder);
}

std::string recordReadingText(const history::RecordReading& reading, std::string_view id,
                              const std::string& folder) {
    using Problem = history::RecordReading::Problem;
    const std::string name = view::escapedText(id);
    switch (reading.problem) {
    case Problem::None:
        return {};
    case Problem::BadId:
        return "bukan nama riwayat: " + name;
    case Problem::NotFound:
        return "riwayat tidak ditemukan: " + name;
    // The id may be just the start of a name, so several records can match; the text asks for a
    // longer one.
    case Problem::Ambiguous:
        return "lebih dari satu riwayat berawalan " + name + "; tulis namanya lebih panjang";
    case Problem::Unreadable:
        return "riwayat tidak dapat dibaca: " + name;
    case Problem::TooLarge:
        return "riwayat terlalu besar untuk dibaca: " + name;
    // The only problem that lies with the folder and not with one record, so the text names the
    // folder and leaves out the id. It needs reading.folder to hold the actual problem, or the
    // brackets stay empty.
    case Problem::Folder:
        break;
    }
    return withFolder("riwayat tidak dapat dibaca (" + folderWords(reading.folder) + ")", folder);
}

} // namespace trelin::session
