// The session serving another database after an update: at once when no scan runs, from the end
// of a running scan otherwise, so one scan never judges its files by two databases.

#include "platform/NativeServices.h"
#include "platform/ProcessService.h"
#include "session/ScanSession.h"
#include "support/Eicar.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::session {
namespace {

using platform::ProcessId;
using testing::TempDir;

// No program runs: nothing to stop.
class NoProcesses : public platform::ProcessService {
public:
    std::vector<ProcessId> processIds() override { return {}; }
    std::string executablePath(ProcessId) override { return {}; }
    std::optional<platform::FileStamp> executableStamp(ProcessId) override { return std::nullopt; }
    ProcessId currentProcess() override { return 1; }
    bool terminate(ProcessId) override { return false; }
};

// The names stand in row order, one for each infected file. They show which database judged a
// file, because both databases know the same file under different names.
std::vector<std::string> namesFound(const testing::RecordingView& view) {
    std::vector<std::string> names;
    for (const auto& row : view.rows) {
        names.push_back(row.virusName);
    }
    return names;
}

// Both databases list the same key, one with the name Dari.Lama and the other with Dari.Baru, so
// only the name can differ between scans. Two infected copies let a change of database in the
// middle of a scan show up as a mixed pair.
class DatabaseSwitch : public ::testing::Test {
protected:
    DatabaseSwitch() {
        dir.write("old/Trelin.db", "6851CF3C:Dari.Lama\nSelesai:Selesai\n");
        dir.write("new/Trelin.db", "6851CF3C:Dari.Baru\nSelesai:Selesai\n");
        dir.write("scan/a/eicar.com", testing::Eicar);
        dir.write("scan/b/eicar.com", testing::Eicar);
    }

    signatures::DatabaseLocation newer() const {
        return signatures::DatabaseLocation::named(dir / "new/Trelin.db");
    }

    // The order of these members matters: the session is built from the ones above it and goes
    // before them at the end. It is also built before the constructor's body writes the files, so
    // at that moment its database path names a file that does not exist yet.
    TempDir dir;
    platform::NativeFileSystem files;
    NoProcesses processes;
    testing::RecordingView view;
    ScanSession session{view,
                        {files, processes,
                         signatures::DatabaseLocation::named(dir / "old/Trelin.db"),
                         dir / "Karantina"}};
};

TEST_F(DatabaseSwitch, BetweenScansTheNextOneUsesTheNewDatabase) {
    session.scan(dir / "scan");
    EXPECT_EQ(namesFound(view), (std::vector<std::string>{"Dari.Lama", "Dari.Lama"}));

    session.useDatabase(newer());
    // With no scan running the path changes at once, before the next scan has read anything.
    EXPECT_EQ(session.databasePath(), dir / "new/Trelin.db");
    session.scan(dir / "scan");
    // Two names and not four, so a new scan must also clear the rows of the one before.
    EXPECT_EQ(namesFound(view), (std::vector<std::string>{"Dari.Baru", "Dari.Baru"}));
}

TEST_F(DatabaseSwitch, DuringAScanItWaitsForTheScansEnd) {
    // The view may yield many times in one scan; the flag limits the switch to the first. It also
    // proves that the switch was asked for while the scan ran, since otherwise the old names below
    // would show nothing.
    bool handed = false;
    view.onYield = [&] {
        if (!handed) {
            handed = true;
            session.useDatabase(newer());
        }
    };
    session.scan(dir / "scan");
    ASSERT_TRUE(handed);
    EXPECT_EQ(namesFound(view), (std::vector<std::string>{"Dari.Lama", "Dari.Lama"}));
    // The waiting request has been carried out by the time scan() returns, without a further call.
    EXPECT_EQ(session.databasePath(), dir / "new/Trelin.db");

    view.onYield = nullptr;
    session.scan(dir / "scan");
    EXPECT_EQ(namesFound(view), (std::vector<std::string>{"Dari.Baru", "Dari.Baru"}));
}

} // namespace
} // namespace trelin::session
