// The record the session writes of each scan: the scan's facts as it goes, its end, and the
// actions on its rows after; a scan whose record folder is refused goes on without one.

#include "history/RecordStore.h"
#include "platform/NativeServices.h"
#include "platform/ProcessService.h"
#include "platform/StepProbe.h"
#include "session/ScanSession.h"
#include "support/Eicar.h"
#include "support/FaultyFileSystem.h"
#include "support/ObservedFolder.h"
#include "support/RecordingView.h"
#include "support/StepKill.h"
#include "support/SystemError.h"
#include "support/TempDir.h"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trelin::session {
namespace {

using history::ActionKind;
using history::ActionResult;
using history::Outcome;
using history::RecordFolderProblem;
using testing::TempDir;

// Whole scans run over a small tree in a temporary folder, and the record each one leaves is read
// back through a separate RecordStore, so the checks see what is on disk. A test first sets the
// faults it needs on the fixture's file system, then builds a session, scans, and may act on the
// rows. The session reads its time from a number the test controls, which makes the recorded times
// exact. The last test runs its scans in child processes and kills each after a chosen number of
// record lines.
class NoProcesses : public platform::ProcessService {
public:
    std::vector<platform::ProcessId> processIds() override { return {}; }
    std::string executablePath(platform::ProcessId) override { return {}; }
    std::optional<platform::FileStamp> executableStamp(platform::ProcessId) override {
        return std::nullopt;
    }
    platform::ProcessId currentProcess() override {
        // Asked anew at each call, so a forked child gets its own id and not its parent's.
        return static_cast<platform::ProcessId>(::getpid());
    }
    bool terminate(platform::ProcessId) override { return false; }
};

// Refuses to open the folders a test names (each ending with the separator), as the system
// refuses a user without permission, which a run as root cannot arrange through permissions.
class RefusingFileSystem : public testing::FaultyFileSystem {
public:
    std::set<std::string> refused;

    // The folder is wrapped so that opening a subfolder goes through the hook below. The hook
    // looks at refused when a subfolder is opened, so a path added later still counts. It keeps a
    // pointer to this object, which must therefore outlive the folders it hands out.
    std::unique_ptr<platform::OpenFolder> openFolder(const std::string& folder) override {
        auto hooks = std::make_shared<testing::ObservedFolder::Hooks>();
        hooks->openSubfolder = [this](const std::string& path,
                                      const testing::ObservedFolder::FolderOpener& open)
            -> std::unique_ptr<platform::OpenFolder> {
            if (refused.contains(path)) {
                // Set right before the return, so that a caller reading the system's error after
                // the null finds a denied access and not some earlier error.
                testing::setAccessDenied();
                return nullptr;
            }
            return open();
        };
        // The starting folder itself is opened by the native version, named explicitly, without a
        // look at refused. Only what is opened beneath it can be refused here.
        return testing::ObservedFolder::observe(platform::NativeFileSystem::openFolder(folder),
                                                folder, std::move(hooks));
    }
};

// The tree holds two infected files and a clean one, each in its own folder, so the rows can be
// expected in the order a, b. The session is not a member: each test builds one after its faults
// and folders are in place.
class ScanRecord : public ::testing::Test {
protected:
    ScanRecord() {
        dir.write("Trelin.db", "6851CF3C:EICAR-Test-File\nSelesai:Selesai\n");
        dir.write("scan/a/eicar.com", testing::Eicar);
        dir.write("scan/b/eicar.com", testing::Eicar);
        dir.write("scan/c/clean.txt", "clean");
    }

    // An empty records path means that no record is kept. The clock returns the fixture's current
    // value at each call, so a test can move time between two steps. The session uses the
    // fixture's view, processes and clock and must not outlive it.
    std::unique_ptr<ScanSession> sessionOver(platform::FileSystem& fileSystem,
                                             std::string records) {
        return std::make_unique<ScanSession>(
            view, ScanSession::Setup{
                      fileSystem, processes, signatures::DatabaseLocation::named(dir / "Trelin.db"),
                      dir / "Karantina", std::move(records), "test", [this] { return now; }});
    }

    // The fixture does not create this folder or its parents, so the first recorded scan has to
    // make them all.
    std::string records() const { return dir / "state/trelin/riwayat"; }

    // Fails the test when there is not exactly one record, but still returns something, because a
    // function with a result cannot use the ASSERT macros. The check for an empty list keeps
    // front() from being called on nothing, and a record that cannot be read comes back as an
    // empty one.
    history::ScanRecord onlyRecord() {
        history::RecordStore store(files, records());
        const auto listed = store.list();
        EXPECT_EQ(listed.size(), 1u);
        if (listed.empty()) {
            return {};
        }
        auto reading = store.read(listed.front().id);
        EXPECT_TRUE(reading.record.has_value());
        return reading.record.value_or(history::ScanRecord{});
    }

    TempDir dir;
    RefusingFileSystem files;
    NoProcesses processes;
    testing::RecordingView view;
    std::int64_t now = 1766182380;
};

TEST_F(ScanRecord, HoldsTheScansFactsItsRowsItsUnreadableEntriesAndItsOutcome) {
    // Has to be set before the scan, which then lists this folder as unreadable. The clean file in
    // it is never reached.
    files.refused.insert(dir / "scan/c/");
    auto session = sessionOver(files, records());
    const auto& summary = session->scan(dir / "scan");
    ASSERT_EQ(summary.found, 2u);

    const auto record = onlyRecord();
    // The session's id may be longer than the one in the list, so only as many characters as the
    // listed id has are compared.
    EXPECT_EQ(record.summary.id, session->lastRecordId().substr(0, record.summary.id.size()));
    EXPECT_EQ(record.summary.folder, dir / "scan");
    EXPECT_EQ(record.summary.started, now);
    // Equal to the start because the clock does not move in this test.
    EXPECT_EQ(record.summary.ended, now);
    EXPECT_EQ(record.summary.examined, summary.examined);
    EXPECT_EQ(record.counted, summary.counted);
    EXPECT_EQ(record.summary.found, 2u);
    EXPECT_EQ(record.summary.outcome, Outcome::Found);
    EXPECT_EQ(record.program, "test");
    EXPECT_EQ(record.databasePath, dir / "Trelin.db");
    EXPECT_EQ(record.outcomeText, view.caption(view::Control::Status));
    ASSERT_EQ(record.rows.size(), 2u);
    EXPECT_EQ(record.rows[0].path, dir / "scan/a/eicar.com");
    EXPECT_EQ(record.rows[0].virusName, "EICAR-Test-File");
    EXPECT_EQ(record.rows[1].path, dir / "scan/b/eicar.com");
    ASSERT_EQ(record.unreadable.size(), summary.unreadable.size());
    // Without this, two empty lists would pass the comparison of sizes, and the next lines would
    // read a missing entry.
    ASSERT_FALSE(record.unreadable.empty());
    EXPECT_EQ(record.unreadable[0].path, summary.unreadable[0].path);
    EXPECT_EQ(record.unreadable[0].reason, summary.unreadable[0].reason);
    // The record as kept in memory is the one on disk.
    EXPECT_EQ(session->lastRecord().rows.size(), 2u);
    EXPECT_EQ(session->lastRecord().summary.outcome, Outcome::Found);
    EXPECT_EQ(session->recordFolderProblem(), RecordFolderProblem::None);
}

TEST_F(ScanRecord, TheActionsOnTheRowsAreAddedToTheLastScansRecord) {
    files.failMove.insert(dir / "scan/b/eicar.com");
    auto session = sessionOver(files, records());
    session->scan(dir / "scan");
    // Moves the clock on, so an action stamped with the scan's start instead of its own time would
    // fail the comparison below.
    now += 60;
    session->act(response::Action::Quarantine);

    const auto record = onlyRecord();
    EXPECT_EQ(record.summary.outcome, Outcome::Found);
    // The order counts: the rows are handled from the last to the first, so b comes before a. The
    // failed move stays in the record with an empty name, while the successful one holds the name
    // the file got in quarantine.
    EXPECT_THAT(record.actions,
                ::testing::ElementsAre(
                    history::RecordedAction{ActionKind::Quarantine, now, dir / "scan/b/eicar.com",
                                            ActionResult::Failed, ""},
                    history::RecordedAction{ActionKind::Quarantine, now, dir / "scan/a/eicar.com",
                                            ActionResult::Done, "eicar.com_vir"}));
    EXPECT_TRUE(testing::pathExists(dir / "Karantina/eicar.com_vir"));

    // Only b is still in the list, as a was moved away. This adds one action to the two already
    // recorded, and it succeeds because the fault set above stops moves and not deletions.
    session->act(response::Action::Delete);
    const auto again = onlyRecord();
    ASSERT_EQ(again.actions.size(), 3u);
    EXPECT_EQ(again.actions[2].kind, ActionKind::Delete);
    EXPECT_EQ(again.actions[2].result, ActionResult::Done);
    // The record in memory has to grow with each action just as the one on disk does.
    EXPECT_EQ(session->lastRecord().actions, again.actions);
}

TEST_F(ScanRecord, ARefusedRecordFolderLeavesTheScanWholeWithoutARecordAndSaysWhy) {
    dir.makeFolder("elsewhere");
    // The parent must exist for the link to be created, while the record folder's own name has to
    // stay free for it.
    dir.makeFolder("state/trelin");
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), records().c_str()), 0);
    auto session = sessionOver(files, records());
    const auto& summary = session->scan(dir / "scan");
    EXPECT_EQ(summary.found, 2u);
    EXPECT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(session->recordFolderProblem(), RecordFolderProblem::Link);
    EXPECT_EQ(session->lastRecordId(), "");
    EXPECT_EQ(session->lastRecord().rows.size(), 2u) << "kept for a report all the same";
    // The link's target stays empty, so nothing was written through it before the refusal.
    EXPECT_THAT(testing::namesIn(dir / "elsewhere"), ::testing::IsEmpty());

    // Once the folder serves again, so do the records.
    ASSERT_EQ(::unlink(records().c_str()), 0);
    session->scan(dir / "scan");
    EXPECT_EQ(session->recordFolderProblem(), RecordFolderProblem::None);
    EXPECT_NE(session->lastRecordId(), "");
}

TEST_F(ScanRecord, ARecordWhoseLinesCannotBeWrittenIsToldAndTheScanGoesOn) {
    // The folder can be made and opened here; only adding lines fails. That is why the trouble
    // shows in recordWriteFailed() while the folder's problem stays None.
    files.failAppends = true;
    auto session = sessionOver(files, records());
    EXPECT_EQ(session->scan(dir / "scan").found, 2u);
    EXPECT_TRUE(session->recordWriteFailed());
    EXPECT_EQ(session->recordFolderProblem(), RecordFolderProblem::None);
}

TEST_F(ScanRecord, WithoutARecordFolderNoRecordIsWritten) {
    auto session = sessionOver(files, "");
    EXPECT_EQ(session->scan(dir / "scan").found, 2u);
    EXPECT_EQ(session->lastRecordId(), "");
    // Keeping no record by choice is not a problem, unlike a folder that was refused, so there is
    // nothing to warn about.
    EXPECT_EQ(session->recordFolderProblem(), RecordFolderProblem::None);
    // An empty path must not fall back on some other place: the folder the other tests use has not
    // been made.
    EXPECT_FALSE(testing::pathExists(dir / "state"));
}

// A real child process killed with SIGKILL after each line it wrote leaves a record that holds
// every line before the kill whole and says the scan did not finish.
TEST_F(ScanRecord, AScanKilledAfterAnyLineLeavesARecordThatSaysItDidNotFinish) {
    using testing::killAtStep;
    using testing::recordStep;
    using testing::stepsLeft;
    using testing::stepsSeen;
    {
        // A trial run without a kill, to learn how many lines a complete record has. The step list
        // and the probe are shared by the whole process, so the list is emptied first and the
        // probe taken away afterwards.
        stepsSeen.clear();
        platform::setStepProbe(recordStep);
        auto session = sessionOver(files, dir / "dry/riwayat");
        session->scan(dir / "scan");
        platform::setStepProbe(nullptr);
    }
    const int lines = static_cast<int>(
        std::count(stepsSeen.begin(), stepsSeen.end(), std::string("record:line")));
    // The rest depends on this number and on the order of the lines. If a scan comes to write more
    // of them, the expected number of rows in the loop has to change as well.
    ASSERT_EQ(lines, 4) << "mulai, two rows, ringkasan";
    // Runs for 1, 2 and 3 and leaves out 4, since a record with its last line is a finished one.
    for (int stop = 1; stop < lines; ++stop) {
        SCOPED_TRACE(stop);
        // A folder for each round, so the list below can hold only the record of the child just
        // killed.
        const std::string folder = dir / ("killed-" + std::to_string(stop) + "/riwayat");
        // Output still in a buffer would be copied into the child, which could then write it a
        // second time.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            // Set after the fork, so it changes only the child's copy and the parent goes on
            // without a countdown or a probe.
            stepsLeft = stop;
            platform::setStepProbe(killAtStep);
            platform::NativeFileSystem own;
            auto session = sessionOver(own, folder);
            // Normally this does not return, because the kill comes during the scan. If it does,
            // the child ends with 0 without running destructors or the remaining tests, and the
            // parent's check for SIGKILL fails.
            session->scan(dir / "scan");
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The signal's number means something only when the child was ended by a signal, so that
        // is asked first.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        history::RecordStore store(files, folder);
        const auto listed = store.list();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].outcome, Outcome::Unfinished);
        EXPECT_FALSE(listed[0].finished());
        EXPECT_EQ(listed[0].folder, dir / "scan");
        const auto record = store.read(listed[0].id).record;
        ASSERT_TRUE(record.has_value());
        // The first line is the scan's start, and each one after it a row: a kill after 1 line
        // leaves no rows, after 2 one, after 3 both.
        EXPECT_EQ(record->rows.size(), static_cast<std::size_t>(stop - 1));
        // No line was found broken, so those written before the kill were whole.
        EXPECT_EQ(record->skippedLines, 0u);
    }
}

} // namespace
} // namespace trelin::session
