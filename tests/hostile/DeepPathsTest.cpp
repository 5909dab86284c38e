// Files deeper than PATH_MAX: the file services reach them relative to an open folder, the scan
// finds the viruses there, and delete and quarantine handle them.

#include "HostileChecks.h"
#include "HostileScan.h"
#include "HostileTree.h"
#include "engine/FolderWalk.h"
#include "engine/ScanEngine.h"
#include "platform/System.h"
#include "platform/linux/LinuxFileSystem.h"
#include "response/ProcessTable.h"
#include "response/ResultListActions.h"
#include "session/ScanPresenter.h"
#include "signatures/SignatureDatabase.h"
#include "support/RecordingView.h"
#include "support/ScannedRow.h"
#include "support/TempDir.h"
#include "view/Captions.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelin::hostile {
namespace {

using platform::Change;
using platform::EntryKind;
using platform::LinkPolicy;
namespace attr = platform::attr;

// 25 folders of 200-byte names below `base`: the bottom lies more than 5000 bytes deep.
TreeFolder deepChain(const TreeFolder& base) {
    // The whole chain hangs from one folder named "deep", so removing base/deep takes every level
    // with it; the fixture's destructor and the tests that build a second chain rely on that name.
    TreeFolder folder = base.folder("deep");
    for (int depth = 0; depth < 25; ++depth) {
        // Each level gets its own letter, 'a' down to 'y', repeated 200 times. With its slash a
        // level adds 201 bytes, so 25 levels add 5025, past the 4096 of PATH_MAX on Linux whatever
        // the length of the base.
        folder = folder.folder(std::string(200, static_cast<char>('a' + depth)));
    }
    // A function that returns a value can't use ASSERT_*, so a chain that is too short marks the
    // test as failed but still hands back the folder.
    EXPECT_GT(folder.path().size(), static_cast<std::size_t>(PATH_MAX));
    return folder;
}

std::string readAll(platform::InputFile& file) {
    platform::ByteBuffer bytes;
    EXPECT_TRUE(platform::readToEnd(file, bytes));
    return std::string(bytes.text());
}

class DeepPaths : public ::testing::Test {
protected:
    // The destructor's body runs before any member is destroyed, so tmp still exists while the
    // chain is taken down. After a failed test the chain is left in place for inspection.
    ~DeepPaths() override { removeTreeUnlessFailed(tmp / "deep"); }

    // The stamp a scan would keep for what the path names now.
    platform::FileStamp stampOf(const std::string& path) {
        const auto info = files.pathInfo(path);
        EXPECT_TRUE(info.has_value()) << path;
        // With nothing at the path the test is already marked as failed, and the caller goes on
        // with a default stamp instead of reading an empty optional.
        return info ? info->stamp : platform::FileStamp{};
    }

    // The order of these members matters: top is built from the path of tmp and bottom from top,
    // and members are initialised in the order they are declared.
    testing::TempDir tmp;
    TreeFolder top{tmp.path()};
    TreeFolder bottom = deepChain(top);
    platform::LinuxFileSystem files;
};

TEST_F(DeepPaths, ListsDescribesAndOpensEntries) {
    const auto data = bottom.file("data.bin", "deep content");
    const auto pipe = bottom.fifo("pipe");
    const auto link = bottom.link("link", "data.bin");
    const auto sub = bottom.folder("sub").path();
    const auto subLink = bottom.link("sublink", "sub");

    const auto entries = files.listFolder(bottom.path() + "/", attr::AllEntries);
    ASSERT_TRUE(entries.has_value());
    std::vector<std::pair<std::string, EntryKind>> listed;
    for (const auto& entry : *entries) {
        listed.emplace_back(entry.name, entry.kind);
    }
    // The vectors are compared position by position, so the listing has to come back in name order
    // as well as with the right kinds. A link counts as Other even when it points to a folder, as
    // "sublink" does.
    EXPECT_EQ(listed,
              (std::vector<std::pair<std::string, EntryKind>>{{"data.bin", EntryKind::RegularFile},
                                                              {"link", EntryKind::Other},
                                                              {"pipe", EntryKind::Other},
                                                              {"sub", EntryKind::Directory},
                                                              {"sublink", EntryKind::Other}}));
    EXPECT_TRUE(files.listFolder(sub, attr::AllEntries).has_value());
    // A trailing slash normally makes the system resolve a link to the folder behind it, so this
    // is the spelling most likely to slip through the refusal.
    EXPECT_FALSE(files.listFolder(subLink + "/", attr::AllEntries).has_value())
        << "a link is never listed as a folder";
    EXPECT_FALSE(files.listFolder(bottom / "missing/", attr::AllEntries).has_value());

    const auto info = files.pathInfo(data);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->kind, EntryKind::RegularFile);
    // "deep content" is 12 bytes long.
    EXPECT_EQ(info->length, 12u);
    EXPECT_EQ(files.pathInfo(link)->kind, EntryKind::Other);
    EXPECT_EQ(files.pathInfo(pipe)->kind, EntryKind::Other);
    EXPECT_FALSE(files.pathInfo(bottom / "missing").has_value());

    const auto opened = files.openRegularFile(data, LinkPolicy::Refuse);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(readAll(*opened), "deep content");
    EXPECT_EQ(files.openRegularFile(link, LinkPolicy::Refuse), nullptr);
    // A plain blocking open of a pipe for reading waits until a writer appears. None ever does
    // here, so the call has to come back with null rather than hang.
    EXPECT_EQ(files.openRegularFile(pipe, LinkPolicy::Refuse), nullptr);
    const auto followed = files.openRegularFile(link, LinkPolicy::Follow);
    ASSERT_NE(followed, nullptr);
    EXPECT_EQ(readAll(*followed), "deep content");
    // The link's followed stamp must equal the one pathInfo gave for data.bin itself, which shows
    // that the relative target was resolved from the deep folder.
    EXPECT_EQ(files.stampFollowingLinks(link), info->stamp);
}

TEST_F(DeepPaths, DeletesAndMovesEntries) {
    // "made" does not exist yet, so a result without a problem means that the folder was created
    // at the bottom, with the mode passed in.
    const auto deepOwn = files.openOwnFolder(bottom / "made", 0700);
    ASSERT_EQ(deepOwn.problem, platform::OwnFolderProblem::None);
    EXPECT_EQ(bottom.mode("made"), 0700u);

    const auto target = bottom.file("target.txt", "kept");
    const auto link = bottom.link("link.exe", "target.txt");
    // The stamp describes the link itself, not target.txt. Deleting with it must remove only the
    // link, and a second delete with the same stamp reports Missing instead of failing in some
    // other way.
    const auto linkStamp = stampOf(link);
    EXPECT_EQ(files.deleteFile(link, linkStamp), Change::Done);
    EXPECT_EQ(files.deleteFile(link, linkStamp), Change::Missing);
    EXPECT_FALSE(bottom.has("link.exe"));
    EXPECT_EQ(bottom.content("target.txt"), "kept");

    const auto shallow = files.openOwnFolder(tmp / "shallow", 0700);
    ASSERT_EQ(shallow.problem, platform::OwnFolderProblem::None);
    // First direction: from the bottom of the chain up to a short path. The file takes the new
    // name and the mode given here, and its old name is gone afterwards.
    EXPECT_EQ(shallow.folder->moveHere(target, stampOf(target), "out_vir", 0600), Change::Done);
    EXPECT_FALSE(bottom.has("target.txt"));
    EXPECT_EQ(testing::readFileBytes(tmp / "shallow/out_vir"), "kept");
    EXPECT_EQ(testing::fileMode(tmp / "shallow/out_vir"), 0600u);

    const auto in = tmp.write("in.txt", "came down");
    // Second direction: from a short path down into the deep folder. This also puts "in.txt" in
    // place there, which the last move then runs into and must answer with Exists.
    EXPECT_EQ(deepOwn.folder->moveHere(in, stampOf(in), "in.txt", 0644), Change::Done);
    EXPECT_EQ(bottom.content("made/in.txt"), "came down");
    const auto out = tmp / "shallow/out_vir";
    EXPECT_EQ(deepOwn.folder->moveHere(out, stampOf(out), "in.txt", 0644), Change::Exists);
}

TEST_F(DeepPaths, MovesAcrossFileSystemsWithoutLeavingACopyBehind) {
    struct stat here {};
    struct stat shm {};
    // Within one file system a rename is enough to move a file; only between two devices do the
    // bytes have to be copied. Where both paths share a device number the test would prove
    // nothing, so it is skipped.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(tmp.path().c_str(), &here) != 0 ||
        here.st_dev == shm.st_dev) {
        GTEST_SKIP() << "/dev/shm is not a separate file system here";
    }
    testing::TempDir stick("/dev/shm");
    const TreeFolder stickTop(stick.path());
    const TreeFolder stickBottom = deepChain(stickTop);
    // The content is compared in full after the move, so a copy that stopped partway through the
    // 300,000 bytes would show.
    const std::string big(300'000, 'v');
    const auto source = stickBottom.file("setup.exe", big);

    const auto up = files.openOwnFolder(tmp / "Karantina", 0700);
    ASSERT_EQ(up.problem, platform::OwnFolderProblem::None);
    EXPECT_EQ(up.folder->moveHere(source, stampOf(source), "setup.exe_vir", 0600), Change::Done);
    EXPECT_FALSE(stickBottom.has("setup.exe"));
    const auto moved = tmp / "Karantina/setup.exe_vir";
    EXPECT_EQ(testing::readFileBytes(moved), big);

    // And back down, onto a name that is taken: nothing moves, no temporary copy remains.
    stickBottom.file("taken.exe", "already here");
    const auto down = files.openOwnFolder(stickBottom.path(), 0700);
    ASSERT_EQ(down.problem, platform::OwnFolderProblem::None);
    // The refusal must leave both sides as they were: the taken name keeps its content and the
    // source keeps all its bytes.
    EXPECT_EQ(down.folder->moveHere(moved, stampOf(moved), "taken.exe", 0600), Change::Exists);
    EXPECT_EQ(stickBottom.content("taken.exe"), "already here");
    EXPECT_EQ(testing::readFileBytes(moved), big);
    const auto left = files.listFolder(stickBottom.path(), attr::AllEntries);
    ASSERT_TRUE(left.has_value());
    // setup.exe was moved away earlier, so taken.exe is the only entry that belongs here. A
    // leftover temporary copy would make the size 2.
    ASSERT_EQ(left->size(), 1u);
    EXPECT_EQ(left->front().name, "taken.exe");
    // The fixture's destructor clears only the chain under tmp, so this second chain has to be
    // removed by the test itself.
    removeTreeUnlessFailed(stick / "deep");
}

TEST_F(DeepPaths, AFolderDeeperThanPathMaxHasACanonicalName) {
    const auto canonicalTop = files.canonicalFolder(tmp.path());
    ASSERT_TRUE(canonicalTop);
    // Only the part above the chain may change when it is made canonical, for instance if the
    // temporary folder is reached through a link. The chain has no links, so its text is carried
    // over unchanged.
    const std::string below = bottom.path().substr(tmp.path().size());
    const std::string expected = *canonicalTop + below;
    EXPECT_EQ(files.canonicalFolder(bottom.path()), expected);
    EXPECT_EQ(files.canonicalFolder(bottom.path() + "/./"), expected);
    // Since below starts with a slash, this spells "/./deep/..." in the middle of the path; the
    // "." has to vanish there just as it does at the end.
    EXPECT_EQ(files.canonicalFolder(tmp.path() + "/." + below), expected);

    // Beyond PATH_MAX a link or ".." is not resolved, and a file is no folder.
    bottom.folder("real");
    bottom.link("alias", "real");
    bottom.file("file.txt", "x");
    for (const char* name : {"alias", "real/..", "file.txt", "missing"}) {
        EXPECT_EQ(files.canonicalFolder(bottom / name), std::nullopt) << name;
    }
}

TEST_F(DeepPaths, ALinkSwappedInForAFolderIsNeverFollowed) {
    // The walk listed "alias" as a folder; it has since become a link to another folder.
    const auto real = bottom.folder("real");
    real.file("file.txt", "behind the link");
    bottom.link("alias", "real");
    const auto through = bottom / "alias/file.txt";

    EXPECT_FALSE(files.listFolder(bottom / "alias/", attr::AllEntries).has_value());
    EXPECT_FALSE(files.pathInfo(through).has_value());
    EXPECT_EQ(files.openRegularFile(through, LinkPolicy::Refuse), nullptr);
    // The stamp is taken from the real file, so it matches what lies behind the link. A refusal
    // below can therefore come only from the link in the path, not from a stamp that differs.
    const auto behind = stampOf(real / "file.txt");
    // Any result but Done is accepted: what counts is that the file behind the link stays, which
    // the last check confirms.
    EXPECT_NE(files.deleteFile(through, behind), Change::Done);
    const auto own = files.openOwnFolder(tmp / "Karantina", 0700);
    ASSERT_EQ(own.problem, platform::OwnFolderProblem::None);
    EXPECT_NE(own.folder->moveHere(through, behind, "file_vir", 0600), Change::Done);
    EXPECT_EQ(real.content("file.txt"), "behind the link");
}

struct NamedAction {
    const char* name;
    response::Action action;
};

// GoogleTest finds this function by argument-dependent lookup and prints the action's name for the
// parameter instead of its raw bytes.
void PrintTo(const NamedAction& action, std::ostream* out) {
    *out << action.name;
}

// A scan finds the viruses at the bottom; the actions then reach them there.
class DeepPathsActions : public ::testing::TestWithParam<NamedAction> {};

TEST_P(DeepPathsActions, AVirusDeeperThanPathMaxIsFoundAndHandled) {
    HostileScan scan;
    Expectation expected;
    // The plan records what the scan should report in expected while it makes the files, so the
    // tree and the expectation can't drift apart.
    const TreePlan plan(expected);
    const TreeFolder bottom = deepChain(TreeFolder(scan.root));
    plan.patternVirus(bottom, "a.exe");
    plan.virus(bottom, "b.txt");
    plan.clean(bottom, "c.txt");
    const auto outcome = scan.scan();
    expectCompleteScan(outcome, expected);

    testing::RecordingView view;
    // The scan's rows are put into a fresh view, since the actions work on the rows of a view and
    // not on a scan outcome.
    for (std::size_t i = 0; i < outcome.rows.size(); ++i) {
        view.appendRow(testing::scannedRow(outcome.rowNames[i], outcome.rows[i], 1));
    }
    view::setCaptionNumber(view, view::Control::FoundCount, view.rows.size());
    response::ProcessTable processes(platform::systemProcesses());
    const std::string quarantine = scan.tmp / "Karantina";
    response::ResultListActions actions(view, scan.files, processes, quarantine);

    const auto report = actions.apply(GetParam().action);

    EXPECT_EQ(report.handled, 2u);
    EXPECT_EQ(report.failed, 0u);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_FALSE(bottom.has("a.exe"));
    EXPECT_FALSE(bottom.has("b.txt"));
    EXPECT_EQ(bottom.content("c.txt"), "clean\n");
    // Quarantine keeps the content and adds "_vir" to the name, so a.exe becomes a.exe_vir. Delete
    // must not even create the quarantine folder.
    if (GetParam().action == response::Action::Quarantine) {
        EXPECT_EQ(testing::readFileBytes(quarantine + "/a.exe_vir"), patternVirusContent());
        EXPECT_EQ(testing::readFileBytes(quarantine + "/b.txt_vir"), VirusContent);
    } else {
        EXPECT_FALSE(testing::pathExists(quarantine));
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, DeepPathsActions,
                         ::testing::Values(NamedAction{"Hapus", response::Action::Delete},
                                           NamedAction{"Karantina", response::Action::Quarantine}),
                         [](const auto& named) { return std::string(named.param.name); });

// The POSIX file services holding few folders open, so that a deep walk keeps only its deepest
// folder open and climbs back through "..".
class FewFoldersOpen final : public platform::LinuxFileSystem {
public:
    static constexpr std::size_t Held = 32;
    // With 32 folders held against a chain of 20,000, nearly the whole climb back has to go
    // through "..".
    std::size_t foldersHeldOpen() const override { return Held; }
};

// Stands in for the part that stops running programs, so that the scan leaves the machine's
// processes alone.
class NoPrograms : public view::RunningProgramStopper {
public:
    void stopProgramsRunning(const std::string&, const platform::FileStamp&) override {}
};

// The iterator's own descriptor for /proc/self/fd is counted too. It is in the baseline and in
// every later sample, so it cancels out when the two are compared.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST(DeepChain, AVirusAtTheBottomOfTwentyThousandFoldersIsFoundWithItsFullPath) {
    constexpr int Depth = 20'000;
    testing::TempDir tmp;
    const std::string root = tmp.makeFolder("chain");
    // Each folder made and filled relative to the one above: quick at any depth.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A failed ASSERT inside this lambda returns from the lambda only, not from the test; the loop
    // goes on with the failure recorded.
    const auto writeAt = [](int folder, const char* name, std::string_view content) {
        const int file = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0) << name;
        ASSERT_EQ(::write(file, content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        ::close(file);
    };
    std::string bottom = root;
    for (int level = 0; level < Depth; ++level) {
        writeAt(fd, "f.txt", "clean\n");
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        // The child is opened before its parent is closed, so building the chain holds at most two
        // of its folders open however deep it gets.
        const int below = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(below, 0);
        fd = below;
        // The full path grows only as text, by 2 bytes a level to some 40,000, far too long for a
        // single system call. It serves to check the path the scan reports.
        bottom += "/d";
    }
    writeAt(fd, "virus.txt", VirusContent);
    ::close(fd);

    FewFoldersOpen files;
    signatures::SignatureDatabase database(
        files, tmp.write("program/Trelin.db", databaseText(hostileDatabase())));
    testing::RecordingView view;
    NoPrograms programs;
    engine::ScanEngine engine(files, database, programs, tmp / "Karantina");
    session::ScanPresenter presenter(view);
    // Taken once the chain is closed and the engine is set up, so that the difference shows what
    // the scan itself opens.
    const std::size_t openBefore = openDescriptors();
    std::size_t mostOpen = 0;
    view.onYield = [&] {
        // Each sample lists all open descriptors, so only one yield in 997 pays for it. A peak
        // between two samples goes unseen.
        if (view.yields % 997 == 0) {
            mostOpen = std::max(mostOpen, openDescriptors());
        }
    };
    presenter.present(engine, root, engine::StopToken());

    using view::Control;
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].path, bottom + "/virus.txt");
    EXPECT_EQ(view.rows[0].virusName, VirusName);
    EXPECT_EQ(view.caption(Control::Status), completeStatus(1));
    // One f.txt in each of the 20,000 folders from the root down, plus virus.txt at the bottom,
    // makes 20,001; folders are not counted.
    EXPECT_EQ(view.caption(Control::TotalCount), std::to_string(Depth + 1));
    EXPECT_EQ(view.caption(Control::ExaminedCount), std::to_string(Depth + 1));
    // The folders held open, the one being walked, a file, the read-ahead's and the folders
    // listed ahead; and what the metadata warm-up holds until it stops (its folders, and a copy
    // of one for each helper's listing).
    EXPECT_LE(mostOpen, openBefore + FewFoldersOpen::Held + 8 + engine::FoldersListedAhead +
                            engine::MetadataWarmUp::MostFoldersOpen +
                            engine::MetadataWarmUp::DefaultThreads);
    removeTreeUnlessFailed(root);
}

} // namespace
} // namespace trelin::hostile
