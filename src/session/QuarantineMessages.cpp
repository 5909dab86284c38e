/*
 * Words the results of quarantine commands and the faults in the quarantine's records. An outcome
 * is put after the file's name, except when the quarantine as a whole was unavailable; then
 * quarantineProblemText speaks for it. A record line's reason can be used alone or after its file
 * and line number through recordLineText. Paths are quoted as they are, while text taken from a
 * record line is escaped first.
 */
#include "session/QuarantineMessages.h"

#include "session/QuotedPath.h"
#include "view/ReportLines.h"

namespace trelin::session {
namespace {

// "NAME: WORDS", appended piece by piece (GCC 12 at -O3 warns of overlaps in a + b + c).
std::string named(const std::string& name, std::string_view words) {
    std::string text = name;
    return text.append(": ").append(words);
}

} // namespace

// The result has no final period and no capital, so it can stand alone or be set inside a longer
// message, as refusalText does after "Karantina: ".
std::string quarantineProblemText(const response::QuarantineProblem& problem) {
    using Kind = response::QuarantineProblem::Kind;
    std::string text;
    switch (problem.kind) {
    case Kind::None:
        break;
    case Kind::FolderNotOpened:
        return text.append("folder karantina ")
            .append(quotedPath(problem.path))
            .append(" tidak dapat dibuka");
    case Kind::FolderNotListed:
        return text.append("folder karantina ")
            .append(quotedPath(problem.path))
            .append(" tidak dapat dibaca");
    case Kind::FolderNotLocked:
        return text.append("folder karantina ")
            .append(quotedPath(problem.path))
            .append(" tidak dapat dikunci");
    case Kind::RecordsUnreadable:
        return text.append("catatan karantina ")
            .append(quotedPath(problem.path))
            .append(" tidak dapat dibaca");
    }
    return text;
}

std::string quarantineOutcomeText(const response::QuarantineOutcome& outcome) {
    using Kind = response::QuarantineOutcome::Kind;
    const auto& name = outcome.name;
    switch (outcome.kind) {
    case Kind::Restored:
    // Both kinds name destination, where the file now is. RestoredBeside adds target, the path
    // that was already taken: "x_vir: dipulihkan ke '/a/x.1' ('/a/x' sudah terpakai)".
    case Kind::RestoredBeside: {
        std::string text = named(name, "dipulihkan ke ");
        text.append(quotedPath(outcome.destination));
        if (outcome.kind == Kind::RestoredBeside) {
            text.append(" (").append(quotedPath(outcome.target)).append(" sudah terpakai)");
        }
        // A folder set on a restored file means it had to be made again. FolderNotMade uses the
        // same field for the folder that could not be made.
        if (!outcome.folder.empty()) {
            text.append("; folder ").append(quotedPath(outcome.folder)).append(" dibuat ulang");
        }
        return text;
    }
    case Kind::Purged:
        return named(name, "dihapus dari karantina");
    // The trouble is not this file's, so its name is left out.
    case Kind::Unavailable:
        return quarantineProblemText(outcome.problem);
    case Kind::NotQuarantined:
        return named(name, "tidak ada di karantina");
    case Kind::OriginUnknown:
        return named(name, "asal tidak diketahui; sebutkan folder tujuannya");
    case Kind::FolderNotMade:
        return named(name, "folder ")
            .append(quotedPath(outcome.folder))
            .append(" tidak dapat dibuat");
    // Says both that the file differs from what was listed and that it was therefore not restored.
    case Kind::Changed:
        return named(name, "berubah sejak didaftar; tidak dipulihkan");
    case Kind::NotRestored:
        return named(name, "tidak dapat dipulihkan ke ").append(quotedPath(outcome.target));
    // Leaves the switch for the last return, which also keeps a value outside the cases from
    // ending without a text.
    case Kind::NotPurged:
        break;
    }
    return named(name, "tidak dapat dihapus");
}

std::string recordLineReason(const response::RecordLineProblem& problem) {
    using Kind = response::RecordLineProblem::Kind;
    // Escaped before it is quoted, so control bytes in a record can't disturb the message. Made
    // for each kind, though an unreadable line is reported without its text.
    const std::string shown = quotedPath(view::escapedText(problem.text));
    std::string text;
    switch (problem.kind) {
    case Kind::Unreadable:
        break;
    case Kind::NotQuarantineName:
        return text.append("nama ").append(shown).append(" bukan file karantina");
    case Kind::OriginNotFullPath:
        return text.append("asal ").append(shown).append(" bukan jalur lengkap sebuah file");
    // firstLine is the earlier line that holds the name; the line at fault is problem.line, which
    // recordLineText puts in front.
    case Kind::NameRecordedTwice:
        return text.append("nama ")
            .append(shown)
            .append(" sudah dicatat di baris ")
            .append(std::to_string(problem.firstLine));
    }
    return "tidak dapat dibaca";
}

std::string recordLineText(const std::string& recordFilePath,
                           const response::RecordLineProblem& problem) {
    std::string text = recordFilePath;
    return text.append(" baris ")
        .append(std::to_string(problem.line))
        .append(": ")
        .append(recordLineReason(problem));
}

// Joins the names with ", " and keeps their order: two names give "pakai nama karantinanya: a_vir,
// b_vir". An empty list would leave the opening words alone, so call it with at least one name.
std::string quarantineNameHint(const std::vector<std::string>& quarantineNames) {
    std::string hint = "pakai nama karantinanya: ";
    for (std::size_t i = 0; i < quarantineNames.size(); ++i) {
        hint.append(i == 0 ? "" : ", ").append(quarantineNames[i]);
    }
    return hint;
}

} // namespace trelin::session
