// The status line after Hapus or Karantina and the lines trelin-scan writes for the files an
// action left: one case for every report, with the exact text each has always been shown in.

#include "session/ActionMessages.h"

#include "platform/Paths.h"
#include "support/Joined.h"

#include <gtest/gtest.h>

namespace {

using trelin::platform::Change;
using trelin::platform::OwnFolderProblem;
using trelin::response::Action;
using trelin::response::ActionFailure;
using trelin::response::ActionReport;
using trelin::response::QuarantineProblem;
using trelin::response::QuarantineRefusal;
using trelin::testing::joined;

// Hand-built ActionReport values are turned into words and compared with exact Indonesian
// sentences, so no file is touched and no action runs. report() makes the plain report; stopped()
// and withArchives() take one by value and return it with more set; refused() starts from report()
// and adds a refusal. The first test gives each row to actionStatusText and actionNotice, and a
// refused row to refusalText as well, so the functions are held to one wording. The second checks
// failureText, the reason given for a single file.
const std::string Folder = "/home/ani/Karantina";
// The folder as the words show it, with the system's separator at its end.
const std::string Shown = joined(Folder, std::string(1, trelin::platform::PathSeparator));

// The count handled includes the files in gone, and the words show the difference. With handled 2
// and gone 1 the text says 1 deleted and 1 no longer there; with handled 1 and gone 1 it says 0
// moved. A row that passes gone must count those files in handled too.
ActionReport report(Action action, std::size_t listed, std::size_t handled, std::size_t gone,
                    std::vector<ActionFailure> failures = {}) {
    ActionReport made;
    made.action = action;
    made.quarantineFolder = Folder;
    made.listed = listed;
    made.handled = handled;
    made.gone = gone;
    // Taken from the list, so the number and the entries cannot disagree. It has to come before
    // the next line, since a vector that has been moved from no longer tells its size reliably.
    made.failed = failures.size();
    made.failures = std::move(failures);
    return made;
}

// The rows keep listed equal to handled, failed and untried together: 3 is 1 + 2 in Stopped, and 4
// is 1 + 1 + 2 in StoppedAfterAFailure. Nothing here checks that sum, so a new row has to get it
// right itself.
ActionReport stopped(ActionReport made, std::size_t untried) {
    made.stopped = true;
    made.untried = untried;
    return made;
}

// Archives are told in a sentence of their own and are not taken off the virus count: 5 handled
// with 2 archives still reads as 5 moved, followed by 2 archives moved along.
ActionReport withArchives(ActionReport made, std::size_t archives) {
    made.archives = archives;
    return made;
}

// A whole action turned down before any file was moved: 2 listed, none handled. The store argument
// stays at its default unless the trouble lies in the quarantine's own records.
ActionReport refused(OwnFolderProblem problem, QuarantineProblem store = {}) {
    auto made = report(Action::Quarantine, 2, 0, 0);
    // Set by hand because report() got no failures and left the count at 0. The expected refusal
    // texts do not mention this 2, since the refusal replaces the usual counts altogether.
    made.failed = 2;
    // When the store part names a problem, the words come from it and not from the folder problem
    // beside it: the QuarantineRecordsUnreadable row passes Unusable as well, yet its text speaks
    // only of the records.
    made.refusal = QuarantineRefusal{problem, Folder, std::move(store)};
    return made;
}

TEST(ActionMessages, EveryStatusLineAfterAnAction) {
    // The two differ in their outcome, and that decides the wording. Both count as failed, and a
    // changed file is then named again as part of that number: one of each gives 2 failed, 1 of
    // them changed. Their paths appear in no status line, which only counts.
    const ActionFailure failed{"/data/a.exe", Change::Failed};
    const ActionFailure changed{"/data/b.exe", Change::Changed};
    // The notice's title is the status line's first sentence; its body the rest.
    const struct {
        // The label is shown when a row fails, since many rows share the start of their text.
        const char* label;
        ActionReport report;
        // The parts after the first sentence keep a fixed order: already gone, then failed, then
        // archives or the stop. A row with two parts, such as GoneAndFailed or
        // StoppedAfterAFailure, pins that order down.
        std::string status;
        std::string title{}; // empty: the status line whole
    } cases[] = {
        {"NothingListedToDelete", report(Action::Delete, 0, 0, 0), "Tak ada virus yang dihapus...",
         "Tak ada virus yang dihapus..."},
        {"NothingListedToQuarantine", report(Action::Quarantine, 0, 0, 0),
         "Tak ada virus yang dikarantina...", "Tak ada virus yang dikarantina..."},
        {"Deleted", report(Action::Delete, 3, 3, 0), "3 virus telah dihapus...",
         "3 virus telah dihapus..."},
        {"Moved", report(Action::Quarantine, 4, 4, 0),
         joined("4 virus telah dipindahkan ke folder '", Shown, "' ..."),
         joined("4 virus telah dipindahkan ke folder '", Shown, "' ...")},
        {"SomeAlreadyGone", report(Action::Delete, 2, 2, 1),
         "1 virus telah dihapus... 1 sudah tidak ada.", "1 virus telah dihapus..."},
        {"SomeFailed", report(Action::Delete, 3, 2, 0, {failed}),
         "2 virus telah dihapus... 1 gagal.", "2 virus telah dihapus..."},
        {"SomeChanged", report(Action::Delete, 2, 1, 0, {changed}),
         "1 virus telah dihapus... 1 gagal, 1 di antaranya berubah sejak diperiksa.",
         "1 virus telah dihapus..."},
        {"ChangedAmongTheFailed", report(Action::Quarantine, 3, 1, 0, {failed, changed}),
         joined("1 virus telah dipindahkan ke folder '", Shown,
                "' ... 2 gagal, 1 di antaranya berubah sejak diperiksa."),
         joined("1 virus telah dipindahkan ke folder '", Shown, "' ...")},
        {"GoneAndFailed", report(Action::Quarantine, 2, 1, 1, {failed}),
         joined("0 virus telah dipindahkan ke folder '", Shown,
                "' ... 1 sudah tidak ada. 1 gagal."),
         joined("0 virus telah dipindahkan ke folder '", Shown, "' ...")},
        {"ArchivesDeleted", withArchives(report(Action::Delete, 3, 3, 0), 1),
         "3 virus telah dihapus... 1 arsip ikut dihapus.", "3 virus telah dihapus..."},
        {"ArchivesMoved", withArchives(report(Action::Quarantine, 5, 5, 0), 2),
         joined("5 virus telah dipindahkan ke folder '", Shown, "' ... 2 arsip ikut dipindahkan."),
         joined("5 virus telah dipindahkan ke folder '", Shown, "' ...")},
        {"Stopped", stopped(report(Action::Delete, 3, 1, 0), 2),
         "1 virus telah dihapus... Dihentikan; 2 belum ditangani.", "1 virus telah dihapus..."},
        {"StoppedAfterAFailure", stopped(report(Action::Delete, 4, 1, 0, {failed}), 2),
         "1 virus telah dihapus... 1 gagal. Dihentikan; 2 belum ditangani.",
         "1 virus telah dihapus..."},
        {"QuarantineALink", refused(OwnFolderProblem::Link),
         joined("Folder karantina '", Shown,
                "' adalah link, bukan folder; tidak ada file yang dipindahkan.")},
        {"QuarantineNotAFolder", refused(OwnFolderProblem::NotAFolder),
         joined("'", Shown, "' bukan folder; tidak ada file yang dipindahkan.")},
        {"QuarantineOfAnotherUser", refused(OwnFolderProblem::OtherOwner),
         joined("Folder karantina '", Shown,
                "' milik pengguna lain; tidak ada file yang dipindahkan.")},
        {"QuarantineUnusable", refused(OwnFolderProblem::Unusable),
         joined("Folder karantina '", Shown,
                "' tidak dapat dibuat atau dibuka; tidak ada file yang dipindahkan.")},
        {"QuarantineRecordsUnreadable",
         refused(OwnFolderProblem::Unusable,
                 {QuarantineProblem::Kind::RecordsUnreadable, "/home/ani/Karantina/Catatan"}),
         "Karantina: catatan karantina '/home/ani/Karantina/Catatan' tidak dapat dibaca; tidak "
         "ada file yang dipindahkan."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(trelin::session::actionStatusText(c.report), c.status);
        // A refusal says it all in its title.
        const std::string title = c.title.empty() ? c.status : c.title;
        const auto notice = trelin::session::actionNotice(c.report);
        EXPECT_EQ(notice.title, title);
        // Title and body joined by one space must give back the status line, so the split may
        // neither lose nor repeat a word. With an empty body no space is added, which also catches
        // a stray blank at the end of the title.
        EXPECT_EQ(title + (notice.body.empty() ? "" : " " + notice.body), c.status);
        // Holds only for the rows made by refused(); the others carry no refusal to put into
        // words.
        if (c.report.refusal) {
            EXPECT_EQ(trelin::session::refusalText(*c.report.refusal), c.status)
                << "trelin-scan repeats the refusal on stderr";
        }
    }
}

// Why a file stayed, as trelin-scan writes it after the file's path.
TEST(ActionMessages, EveryReasonAFileStayed) {
    // A changed file gets the same reason under both actions, while a failure is worded after the
    // action. Exists is listed for Quarantine alone and reads the same as any other failed move,
    // so the user is not told that the name was taken.
    const struct {
        Action action;
        Change outcome;
        const char* text;
    } cases[] = {
        {Action::Delete, Change::Changed, "berubah sejak diperiksa"},
        {Action::Quarantine, Change::Changed, "berubah sejak diperiksa"},
        {Action::Delete, Change::Failed, "tidak dapat dihapus"},
        {Action::Quarantine, Change::Failed, "tidak dapat dipindahkan"},
        {Action::Quarantine, Change::Exists, "tidak dapat dipindahkan"},
    };
    for (const auto& c : cases) {
        // The path is part of the argument but must not be in the result, because the caller has
        // already written it.
        EXPECT_EQ(trelin::session::failureText(c.action, {"/data/a.exe", c.outcome}), c.text);
    }
}

} // namespace
