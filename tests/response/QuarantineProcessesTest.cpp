// The quarantine shared by several processes at once, and used by a process cut off at any step:
// no record is lost, and a file is in exactly one place, with its record exactly when it is in
// the quarantine, and with its permissions and time when it is back.

#include "platform/StepProbe.h"
#include "response/QuarantineStore.h"
#include "support/Joined.h"
#include "support/ScannedRow.h"
#include "support/StepKill.h"
#include "support/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using trelin::platform::Change;
using trelin::response::QuarantineStore;
using trelin::response::RecordFile;
using trelin::testing::fileMode;
using trelin::testing::joined;
using trelin::testing::pathExists;
using trelin::testing::readFileBytes;
using trelin::testing::scannedRow;
using trelin::testing::TempDir;

namespace {

constexpr std::int64_t ModifiedSeconds = 1'600'000'000;
constexpr std::int64_t ModifiedNs = ModifiedSeconds * 1'000'000'000 + 123'456'789;

std::string infected(const TempDir& where, const std::string& relative) {
    const auto path = where.write(relative, "infected " + relative);
    EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
    const timespec times[2] = {{ModifiedSeconds, 0}, {ModifiedSeconds, 123'456'789}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
}

std::int64_t modifiedNs(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
           status.st_mtim.tv_nsec;
}

// Runs `work` in a child process, which exits with 0 when it returns true.
pid_t inChild(const std::function<bool()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(work() ? 0 : 1);
    }
    return child;
}

// How a child ended: its exit code, or 128 and the signal.
int endOf(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The usable records of the record file by quarantine name, counting each name's lines.
std::map<std::string, std::pair<int, std::string>> recordsIn(const std::string& quarantine) {
    std::map<std::string, std::pair<int, std::string>> records;
    const auto path = quarantine + "/Catatan-Karantina.txt";
    if (!pathExists(path)) {
        return records;
    }
    const auto file = RecordFile::parse(readFileBytes(path));
    EXPECT_TRUE(file.has_value());
    for (const auto& line : file ? file->lines() : std::vector<trelin::response::RecordLine>{}) {
        if (line.record) {
            auto& entry = records[line.record->name];
            ++entry.first;
            entry.second = line.record->originalPath;
        }
    }
    return records;
}

std::vector<std::string> quarantinedFiles(const std::string& quarantine) {
    std::vector<std::string> names;
    for (const auto& name : trelin::testing::namesIn(quarantine)) {
        if (name.ends_with("_vir")) {
            names.push_back(name);
        }
    }
    return names;
}

// Two processes quarantining (files of the same names among them), one restoring, one deleting
// for good and one listing, all at once: every file ends with exactly one record, and every
// record says where its file came from.
TEST(QuarantineProcesses, WritersAtOnceLoseNoRecord) {
    TempDir home;
    TempDir tree;
    const auto quarantine = home / "Karantina";
    constexpr int PerWriter = 40;
    constexpr int Prepared = 20;
    std::vector<std::string> toRestore;
    std::vector<std::string> toPurge;
    {
        trelin::platform::NativeFileSystem files;
        QuarantineStore store(files, quarantine);
        for (int i = 0; i < Prepared; ++i) {
            toRestore.push_back(infected(tree, joined("restore/r", std::to_string(i), ".exe")));
            toPurge.push_back(infected(tree, joined("purge/p", std::to_string(i), ".exe")));
            ASSERT_EQ(store.add(scannedRow("V", toRestore.back(), 1)), Change::Done);
            ASSERT_EQ(store.add(scannedRow("V", toPurge.back(), 1)), Change::Done);
        }
    }
    std::vector<std::vector<trelin::view::DetectionRow>> writers(2);
    std::set<std::string> taken;
    for (std::size_t writer = 0; writer < writers.size(); ++writer) {
        for (int i = 0; i < PerWriter; ++i) {
            const auto path =
                infected(tree, joined("w", std::to_string(writer), "/setup", std::to_string(i % 10),
                                      "-", std::to_string(i), ".exe"));
            writers[writer].push_back(scannedRow("V", path, 1));
            taken.insert(path);
        }
    }

    const auto inOwnStore = [&](const std::function<bool(QuarantineStore&)>& work) {
        return inChild([&] {
            trelin::platform::NativeFileSystem files;
            QuarantineStore store(files, quarantine);
            return work(store);
        });
    };
    std::vector<pid_t> children;
    for (const auto& rows : writers) {
        children.push_back(inOwnStore([&](QuarantineStore& store) {
            bool all = true;
            for (const auto& row : rows) {
                all = store.add(row) == Change::Done && all;
            }
            return all;
        }));
    }
    children.push_back(inOwnStore([&](QuarantineStore& store) {
        bool all = true;
        for (const auto& path : toRestore) {
            all = store.restore(joined(fs::path(path).filename().string(), "_vir")).done() && all;
        }
        return all;
    }));
    children.push_back(inOwnStore([&](QuarantineStore& store) {
        bool all = true;
        for (const auto& path : toPurge) {
            all = store.purge(joined(fs::path(path).filename().string(), "_vir")).done() && all;
        }
        return all;
    }));
    const pid_t lister = inOwnStore([](QuarantineStore& store) {
        for (;;) {
            if (!store.entries()) {
                return false;
            }
        }
    });
    for (const pid_t child : children) {
        EXPECT_EQ(endOf(child), 0);
    }
    ::kill(lister, SIGKILL);
    EXPECT_EQ(endOf(lister), 128 + SIGKILL) << "the lister never failed to read";

    const auto records = recordsIn(quarantine);
    const auto files = quarantinedFiles(quarantine);
    ASSERT_EQ(files.size(), taken.size());
    std::set<std::string> origins;
    for (const auto& name : files) {
        const auto record = records.find(name);
        ASSERT_NE(record, records.end()) << name << " has no record";
        EXPECT_EQ(record->second.first, 1) << name;
        origins.insert(record->second.second);
        EXPECT_EQ(readFileBytes(quarantine + "/" + name),
                  "infected " +
                      fs::path(record->second.second).lexically_relative(tree.path()).string())
            << name;
    }
    EXPECT_EQ(origins, taken);
    EXPECT_EQ(records.size(), files.size()) << "no record without its file";
    for (const auto& path : toRestore) {
        EXPECT_EQ(fileMode(path), 0755u) << path;
    }
    for (const auto& path : toPurge) {
        EXPECT_FALSE(pathExists(path)) << path;
    }
}

// The steps a restore passes, recorded in this process, and the one at which a child stops.
using trelin::testing::killAtStep;
using trelin::testing::recordStep;
using trelin::testing::stepsLeft;
using trelin::testing::stepsSeen;

struct RestoreFixture {
    explicit RestoreFixture(const std::string& treeParent) : tree(treeParent) {
        original = infected(tree, "docs/virus.exe");
        trelin::platform::NativeFileSystem files;
        QuarantineStore store(files, quarantine());
        EXPECT_EQ(store.add(scannedRow("V", original, 1)), Change::Done);
    }
    std::string quarantine() const { return home / "Karantina"; }

    TempDir home;
    TempDir tree;
    std::string original;
};

// A restore killed at any step, on the same file system and across file systems, leaves the
// file in the quarantine with its record, or back in its place with its permissions and time
// (or both, when the copy was in place before the quarantined file went); never neither, and
// never without its facts. The next restore then finishes it.
TEST(QuarantineProcesses, ARestoreKilledAtAnyStepLeavesTheFileWholeInOnePlace) {
    struct Case {
        const char* label;
        std::string treeParent;
        const char* mustPass; // a step that shows the way the move went
    };
    std::vector<Case> cases = {{"SameFileSystem", {}, "moveOut:facts"}};
    struct stat shm {};
    struct stat tmp {};
    if (::stat("/dev/shm", &shm) == 0 && ::stat(fs::temp_directory_path().c_str(), &tmp) == 0 &&
        shm.st_dev != tmp.st_dev) {
        cases.push_back({"AcrossFileSystems", "/dev/shm", "copy:published"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        {
            RestoreFixture dry(c.treeParent);
            stepsSeen.clear();
            trelin::platform::setStepProbe(recordStep);
            trelin::platform::NativeFileSystem files;
            QuarantineStore store(files, dry.quarantine());
            const auto result = store.restore("virus.exe_vir");
            trelin::platform::setStepProbe(nullptr);
            ASSERT_EQ(result.kind, trelin::response::QuarantineOutcome::Kind::Restored);
            EXPECT_NE(std::find(stepsSeen.begin(), stepsSeen.end(), c.mustPass), stepsSeen.end());
        }
        const int steps = static_cast<int>(stepsSeen.size());
        ASSERT_GE(steps, 3);
        for (int stop = 1; stop <= steps; ++stop) {
            SCOPED_TRACE(joined("killed after step ", std::to_string(stop), ": ",
                                stepsSeen[static_cast<std::size_t>(stop - 1)]));
            RestoreFixture at(c.treeParent);
            const pid_t child = inChild([&] {
                stepsLeft = stop;
                trelin::platform::setStepProbe(killAtStep);
                trelin::platform::NativeFileSystem files;
                QuarantineStore store(files, at.quarantine());
                return store.restore("virus.exe_vir").done();
            });
            ASSERT_EQ(endOf(child), 128 + SIGKILL);

            const auto quarantined = at.quarantine() + "/virus.exe_vir";
            const bool inQuarantine = pathExists(quarantined);
            const bool back = pathExists(at.original);
            EXPECT_TRUE(inQuarantine || back) << "lost";
            if (inQuarantine) {
                EXPECT_EQ(recordsIn(at.quarantine()).count("virus.exe_vir"), 1u)
                    << "in the quarantine without its record";
                EXPECT_EQ(readFileBytes(quarantined), "infected docs/virus.exe");
            }
            if (back) {
                EXPECT_EQ(readFileBytes(at.original), "infected docs/virus.exe");
                EXPECT_EQ(fileMode(at.original), 0755u) << "back without its permissions";
                EXPECT_EQ(modifiedNs(at.original), ModifiedNs) << "back without its time";
            }
            if (inQuarantine) {
                trelin::platform::NativeFileSystem files;
                QuarantineStore store(files, at.quarantine());
                const auto again = store.restore("virus.exe_vir");
                ASSERT_TRUE(again.done());
                const auto where =
                    back ? joined(at.original, ".dipulihkan") : std::string(at.original);
                EXPECT_EQ(again.destination, where);
                EXPECT_EQ(fileMode(where), 0755u);
                EXPECT_EQ(modifiedNs(where), ModifiedNs);
            }
            EXPECT_TRUE(quarantinedFiles(at.quarantine()).empty());
        }
    }
}

} // namespace
