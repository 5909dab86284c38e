// The quarantine's outcomes in the words trelin-scan and the quarantine window show: one case
// for every outcome, with the exact text each has always been shown in.

#include "session/QuarantineMessages.h"

#include <gtest/gtest.h>

namespace {

using trelin::response::QuarantineOutcome;
using trelin::response::QuarantineProblem;
using trelin::response::RecordLineProblem;
using Problem = QuarantineProblem::Kind;
using Outcome = QuarantineOutcome::Kind;
using Line = RecordLineProblem::Kind;

// Problems, outcomes and record lines are built as plain values and their words compared with
// exact strings, so no folder is locked and no record is read. An outcome that is Unavailable
// carries a QuarantineProblem and must read as the first test has it for that problem alone. The
// reason for a bad record line is checked by itself and again behind the record file's path and
// line number.
const std::string Folder = "/home/ani/Karantina";
// The expected texts repeat this path as a literal, so a change here has to be made there as well.
const std::string Records = "/home/ani/Karantina/Catatan-Karantina.txt";

TEST(QuarantineMessages, EveryProblemOfTheWholeQuarantine) {
    // The kind picks the sentence, and the path beside it is put in as given: the folder for the
    // first three problems, the record file for the last. None must give no text at all.
    const struct {
        QuarantineProblem problem;
        const char* text;
    } cases[] = {
        {{Problem::None, ""}, ""},
        {{Problem::FolderNotOpened, Folder},
         "folder karantina '/home/ani/Karantina' tidak dapat dibuka"},
        {{Problem::FolderNotListed, Folder},
         "folder karantina '/home/ani/Karantina' tidak dapat dibaca"},
        {{Problem::FolderNotLocked, Folder},
         "folder karantina '/home/ani/Karantina' tidak dapat dikunci"},
        {{Problem::RecordsUnreadable, Records},
         "catatan karantina '/home/ani/Karantina/Catatan-Karantina.txt' tidak dapat dibaca"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trelin::session::quarantineProblemText(c.problem), c.text);
    }
}

// What a restore or a delete came to, naming the file; the bytes of names and paths as they are,
// for the front end to escape or decode.
TEST(QuarantineMessages, EveryOutcomeOfARestoreOrAPurge) {
    // The target is where the file should go, the destination where it ended up, and the folder
    // one that was made again or could not be made. The defaults let a row fill only what its
    // outcome speaks of, and the name is the same throughout.
    const auto outcome = [](Outcome kind, std::string target = {}, std::string destination = {},
                            std::string folder = {}) {
        QuarantineOutcome made;
        made.kind = kind;
        made.name = "virus.exe_vir";
        made.target = std::move(target);
        made.destination = std::move(destination);
        made.folder = std::move(folder);
        return made;
    };
    // The problem is set afterwards because outcome() takes none. Although these two also carry
    // the name, their texts start without it: the trouble is the whole quarantine's and not one
    // file's.
    auto unlocked = outcome(Outcome::Unavailable);
    unlocked.problem = {Problem::FolderNotLocked, Folder};
    auto unreadable = outcome(Outcome::Unavailable);
    unreadable.problem = {Problem::RecordsUnreadable, Records};
    // A file restored beside its place names both paths, as in '/data/virus.exe.dipulihkan' with
    // '/data/virus.exe' given as already taken. A folder made again adds a last clause, and
    // RestoredBesideInFoldersMadeAgain checks the two together.
    const struct {
        const char* label;
        QuarantineOutcome outcome;
        std::string text;
    } cases[] = {
        {"Restored", outcome(Outcome::Restored, "/data/virus.exe", "/data/virus.exe"),
         "virus.exe_vir: dipulihkan ke '/data/virus.exe'"},
        {"RestoredIntoFoldersMadeAgain",
         outcome(Outcome::Restored, "/data/a/b/virus.exe", "/data/a/b/virus.exe", "/data/a"),
         "virus.exe_vir: dipulihkan ke '/data/a/b/virus.exe'; folder '/data/a' dibuat ulang"},
        {"RestoredBeside",
         outcome(Outcome::RestoredBeside, "/data/virus.exe", "/data/virus.exe.dipulihkan"),
         "virus.exe_vir: dipulihkan ke '/data/virus.exe.dipulihkan' ('/data/virus.exe' sudah "
         "terpakai)"},
        {"RestoredBesideInFoldersMadeAgain",
         outcome(Outcome::RestoredBeside, "/d/virus.exe", "/d/virus.exe.dipulihkan-2", "/d"),
         "virus.exe_vir: dipulihkan ke '/d/virus.exe.dipulihkan-2' ('/d/virus.exe' sudah "
         "terpakai); folder '/d' dibuat ulang"},
        {"BytesAsTheyAre", outcome(Outcome::Restored, "/data/caf\xe9\t.exe", "/data/caf\xe9\t.exe"),
         "virus.exe_vir: dipulihkan ke '/data/caf\xe9\t.exe'"},
        {"Purged", outcome(Outcome::Purged), "virus.exe_vir: dihapus dari karantina"},
        {"UnavailableWithoutTheLock", unlocked,
         "folder karantina '/home/ani/Karantina' tidak dapat dikunci"},
        {"UnavailableWithUnreadableRecords", unreadable,
         "catatan karantina '/home/ani/Karantina/Catatan-Karantina.txt' tidak dapat dibaca"},
        {"NotQuarantined", outcome(Outcome::NotQuarantined),
         "virus.exe_vir: tidak ada di karantina"},
        {"OriginUnknown", outcome(Outcome::OriginUnknown),
         "virus.exe_vir: asal tidak diketahui; sebutkan folder tujuannya"},
        {"FolderNotMade", outcome(Outcome::FolderNotMade, "/data/a/virus.exe", "", "/data/a"),
         "virus.exe_vir: folder '/data/a' tidak dapat dibuat"},
        {"Changed", outcome(Outcome::Changed, "/data/virus.exe"),
         "virus.exe_vir: berubah sejak didaftar; tidak dipulihkan"},
        {"NotRestored", outcome(Outcome::NotRestored, "/data/virus.exe"),
         "virus.exe_vir: tidak dapat dipulihkan ke '/data/virus.exe'"},
        {"NotPurged", outcome(Outcome::NotPurged), "virus.exe_vir: tidak dapat dihapus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // In the BytesAsTheyAre row the byte \xe9 is not valid UTF-8 by itself and \t is a control
        // character. Both must come out unchanged, so this function may neither escape nor
        // convert.
        EXPECT_EQ(trelin::session::quarantineOutcomeText(c.outcome), c.text);
    }
}

// A record line no action uses, after the record file's path; the recorded bytes escaped as
// in the rows, since a hand edit may hold any byte.
TEST(QuarantineMessages, EveryRecordLineProblem) {
    const struct {
        RecordLineProblem problem;
        // In the rows with control characters the input holds one real tab or line break, while
        // the expected text holds a backslash and a letter, so a reason always stays on one line.
        const char* reason;
    } cases[] = {
        {{4, Line::Unreadable, "", 0}, "tidak dapat dibaca"},
        {{5, Line::NotQuarantineName, "Catatan-Karantina.txt", 0},
         "nama 'Catatan-Karantina.txt' bukan file karantina"},
        {{6, Line::NotQuarantineName, "tab\there", 0}, "nama 'tab\\there' bukan file karantina"},
        {{7, Line::OriginNotFullPath, "sub/relative.exe", 0},
         "asal 'sub/relative.exe' bukan jalur lengkap sebuah file"},
        {{8, Line::OriginNotFullPath, "line\nbreak", 0},
         "asal 'line\\nbreak' bukan jalur lengkap sebuah file"},
        {{9, Line::NameRecordedTwice, "good.exe_vir", 2},
         "nama 'good.exe_vir' sudah dicatat di baris 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(trelin::session::recordLineReason(c.problem), c.reason);
        std::string line = Records;
        line.append(" baris ").append(std::to_string(c.problem.line)).append(": ");
        // append() changes the string in place and returns it, so the whole expected line is ready
        // for the comparison. The next row starts again from Records.
        EXPECT_EQ(trelin::session::recordLineText(Records, c.problem), line.append(c.reason));
    }
}

} // namespace
