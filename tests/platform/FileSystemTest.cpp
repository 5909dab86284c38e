// LinuxFileSystem on real temporary trees: listings and their masks, path information, what may
// be opened, whole-file reads and canonical folders.

#include "platform/linux/LinuxFileSystem.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using trelin::platform::EntryKind;
using trelin::platform::FolderEntry;
using trelin::platform::LinkPolicy;
using trelin::platform::LinuxFileSystem;
using trelin::testing::TempDir;
namespace attr = trelin::platform::attr;

namespace {

// Throws because an ASSERT in a helper would only leave the helper, and the test would go on
// without its FIFO.
void makeFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0644) != 0) {
        throw std::runtime_error("cannot make the FIFO " + path);
    }
}

// A socket file, left behind after its descriptor is closed.
void makeSocket(const std::string& path) {
    // Zeroed first, so the path copied in below is followed by a terminating zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path exactly as long as sun_path is refused too, since it would leave no room for the
    // terminating zero.
    if (path.size() >= sizeof address.sun_path) {
        throw std::runtime_error("socket path too long: " + path);
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind is what creates the file. When no descriptor could be had it is skipped, and the
    // function throws below.
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Closed before the throw, so a failed bind leaks no descriptor.
    if (fd >= 0) {
        ::close(fd);
    }
    if (!bound) {
        throw std::runtime_error("cannot make the socket " + path);
    }
}

// Keeps the order of the listing, so the tests can check the sorting through it.
std::vector<std::string> namesOf(const std::vector<FolderEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

// Copies the bytes out, so the result stays valid when the buffer is used for the next read.
std::string text(const trelin::platform::ByteBuffer& bytes) {
    return std::string(bytes.text());
}

// ---------------------------------------------------------------------------------------------
// Listing

TEST(ListFolder, SortsNamesByTheirBytesAndLeavesOutDotEntries) {
    TempDir dir;
    // Digits, capitals, underscore, lower case, UTF-8 and a byte that is no UTF-8 at all: a
    // comparison of signed chars would put the last two first.
    const std::vector<std::string> created = {"b", "\xff", "a b", "_x", "9",
                                              "Z", "10",   "a",   "B",  "\xc3\xa9"};
    for (const auto& name : created) {
        dir.write(name, "x");
    }
    LinuxFileSystem files;
    const auto entries = files.listFolder(dir.path(), attr::AllEntries);
    ASSERT_TRUE(entries.has_value());
    // The exact list also rules out "." and "..". "10" comes before "9" because only the first
    // differing byte counts, "a" before "a b" because it is its beginning, and the byte 0xff last
    // as the highest value.
    EXPECT_THAT(namesOf(*entries), ::testing::ElementsAre("10", "9", "B", "Z", "_x", "a", "a b",
                                                          "b", "\xc3\xa9", "\xff"));
}

TEST(ListFolder, AcceptsAFolderWithOrWithoutTrailingSeparator) {
    TempDir dir;
    dir.write("sub/one", "1");
    LinuxFileSystem files;
    // The second path keeps its trailing slash; both must name the same folder.
    for (const auto& folder : {dir / "sub", dir / "sub/"}) {
        const auto entries = files.listFolder(folder, attr::AllEntries);
        ASSERT_TRUE(entries.has_value()) << folder;
        EXPECT_THAT(namesOf(*entries), ::testing::ElementsAre("one")) << folder;
    }
}

struct MaskCase {
    const char* label;
    unsigned mask;
    // In byte order, because the whole list is compared and not just the set of names.
    std::vector<std::string> listed;
};

// Found by GoogleTest when it prints a parameter, so a failure shows the label instead of the raw
// bytes of the struct.
void PrintTo(const MaskCase& c, std::ostream* out) {
    *out << c.label;
}

// One folder holding every kind of entry the mask rule tells apart.
class ListFolderMask : public ::testing::TestWithParam<MaskCase> {
protected:
    // Ten entries, which is also the length of the AllEntries list. The hidden folder and the
    // hidden FIFO matter most: they need two bits at once.
    void SetUp() override {
        dir.write("plain", "p");
        dir.write(".hidden", "h");
        dir.write("ro", "r");
        // Without the owner's write permission the file counts as read-only.
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::group_read);
        dir.makeFolder("dir");
        dir.makeFolder(".hdir");
        makeFifo(dir / "fifo");
        makeFifo(dir / ".hfifo");
        makeSocket(dir / "sock");
        // The target is relative to the folder the link lies in, so it works wherever the
        // temporary folder is.
        fs::create_symlink("plain", dir / "link");
        fs::create_directory_symlink("dir", dir / "dirlink");
    }

    TempDir dir;
};

// Plain and read-only files are listed whatever the mask. Any other entry needs all its bits:
// hidden ones Hidden, folders Directory, and links, FIFOs and sockets System. So ".hfifo" is
// missing under Hidden alone and under System alone, and appears under AllFiles.
TEST_P(ListFolderMask, ListsExactlyTheEntriesWhoseBitsTheMaskCarries) {
    LinuxFileSystem files;
    const auto entries = files.listFolder(dir.path(), GetParam().mask);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(namesOf(*entries), GetParam().listed);
}

// The function at the end makes each label part of a test name, so labels must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Masks, ListFolderMask,
    ::testing::Values(
        MaskCase{"AllFiles",
                 attr::AllFiles,
                 {".hfifo", ".hidden", "dirlink", "fifo", "link", "plain", "ro", "sock"}},
        MaskCase{"AllEntries",
                 attr::AllEntries,
                 {".hdir", ".hfifo", ".hidden", "dir", "dirlink", "fifo", "link", "plain", "ro",
                  "sock"}},
        MaskCase{"Zero", 0, {"plain", "ro"}},
        MaskCase{"ReadOnlyArchive", attr::ReadOnly | attr::Archive, {"plain", "ro"}},
        MaskCase{"Hidden", attr::Hidden, {".hidden", "plain", "ro"}},
        MaskCase{"System", attr::System, {"dirlink", "fifo", "link", "plain", "ro", "sock"}},
        MaskCase{"Directory", attr::Directory, {"dir", "plain", "ro"}},
        MaskCase{"HiddenDirectory",
                 attr::Hidden | attr::Directory,
                 {".hdir", ".hidden", "dir", "plain", "ro"}},
        MaskCase{"SystemDirectory",
                 attr::System | attr::Directory,
                 {"dir", "dirlink", "fifo", "link", "plain", "ro", "sock"}}),
    [](const auto& test) { return std::string(test.param.label); });

// Runs once, outside the table of masks, so it must not ask for GetParam(). A link to a folder has
// to come out as Other: a walk that took it for a folder could leave the tree or go round in
// circles.
TEST_F(ListFolderMask, GivesEachEntryItsKindAndNeverCallsALinkAFolder) {
    LinuxFileSystem files;
    const auto entries = files.listFolder(dir.path(), attr::AllEntries);
    ASSERT_TRUE(entries.has_value());
    std::vector<std::pair<std::string, EntryKind>> kinds;
    for (const auto& entry : *entries) {
        kinds.emplace_back(entry.name, entry.kind);
    }
    using Kind = std::pair<std::string, EntryKind>;
    EXPECT_THAT(kinds,
                ::testing::ElementsAre(
                    Kind{".hdir", EntryKind::Directory}, Kind{".hfifo", EntryKind::Other},
                    Kind{".hidden", EntryKind::RegularFile}, Kind{"dir", EntryKind::Directory},
                    Kind{"dirlink", EntryKind::Other}, Kind{"fifo", EntryKind::Other},
                    Kind{"link", EntryKind::Other}, Kind{"plain", EntryKind::RegularFile},
                    Kind{"ro", EntryKind::RegularFile}, Kind{"sock", EntryKind::Other}));
}

// An empty folder gives a list with nothing in it, a failure gives no list at all. Callers can
// only tell the two apart if this is kept.
TEST(ListFolder, AnEmptyFolderIsAnEmptyListingButWhatIsNoFolderIsNone) {
    TempDir dir;
    dir.makeFolder("empty");
    dir.write("file", "x");
    makeFifo(dir / "fifo"); // a FIFO without a writer: the listing must not wait for one
    fs::create_symlink("nowhere", dir / "dangling");
    LinuxFileSystem files;

    const auto empty = files.listFolder(dir / "empty", attr::AllEntries);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    // Each of these fails for another reason: no such name, a file, a FIFO, and a link whose
    // target does not exist.
    for (const auto& path : {dir / "missing", dir / "file", dir / "fifo", dir / "dangling"}) {
        EXPECT_EQ(files.listFolder(path, attr::AllEntries), std::nullopt) << path;
    }
}

TEST(ListFolder, AFolderThatCannotBeReadIsNone) {
    // Root reads every folder, so the listing runs in a child under an ordinary user id.
    TempDir dir;
    // The child has to pass through this folder to reach the two below. Execute permission is
    // enough for that, and lets nobody else list it.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    dir.write("open/a", "a");
    dir.write("locked/b", "b");
    fs::permissions(dir / "open", fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    // No permission for anyone, the owner included, so the test also works when it is not run as
    // root.
    fs::permissions(dir / "locked", fs::perms::none);

    // A failed check in the child would never reach this process's results, so the child reports
    // by its exit status. It leaves with _exit, which skips the destructor of its copy of TempDir;
    // otherwise the folder would be deleted under the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only root has to change, anyone else already is an ordinary user. The group goes first,
        // because after giving up the user id the process may no longer change its group.
        if (::geteuid() == 0 &&
            (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)) {
            ::_exit(8);
        }
        LinuxFileSystem files;
        // One bit for each fault, so both together give 3 and neither hides the other.
        int faults = 0;
        if (files.listFolder(dir / "locked", attr::AllEntries).has_value()) {
            faults |= 1;
        }
        // The counter-check: without it, a child that could list nothing whatsoever would pass.
        if (!files.listFolder(dir / "open", attr::AllEntries).has_value()) {
            faults |= 2;
        }
        ::_exit(faults);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the locked folder was listed; 2: the open one was not; 8: no user switch";
}

// ---------------------------------------------------------------------------------------------
// Path information

struct InfoCase {
    const char* relative;
    EntryKind kind;
    bool hidden;
    bool readOnly;
    std::optional<std::uint64_t> length; // nothing: not looked at
};

void PrintTo(const InfoCase& c, std::ostream* out) {
    *out << c.relative;
}

class PathInfo : public ::testing::TestWithParam<InfoCase> {
protected:
    // Lays out one entry for each kind and property in the table below, so every row finds its
    // entry by name.
    void SetUp() override {
        dir.write("file", "abc");
        dir.write("readonly", "xy");
        // The mode alone decides. Root could write to this file all the same, and the table still
        // expects it to be read-only.
        fs::permissions(dir / "readonly", fs::perms::owner_read | fs::perms::group_read);
        dir.write(".hidden", "");
        dir.makeFolder("folder");
        fs::create_symlink("file", dir / "link");
        fs::create_symlink("folder", dir / "folderlink");
        makeFifo(dir / "fifo");
        // 4 GiB + 2 bytes: cut to 32 bits it would look like a 2-byte file.
        dir.writeSparse("huge", (std::uint64_t{1} << 32) + 2, "MZ");
    }

    TempDir dir;
};

TEST_P(PathInfo, DescribesTheEntryWithoutFollowingALink) {
    const auto& expected = GetParam();
    LinuxFileSystem files;
    const auto info = files.pathInfo(dir / expected.relative);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->kind, expected.kind);
    EXPECT_EQ(info->hidden, expected.hidden);
    EXPECT_EQ(info->readOnly, expected.readOnly);
    // The folder's row leaves the length open, since the size reported for a folder depends on the
    // file system.
    if (expected.length) {
        EXPECT_EQ(info->length, *expected.length);
        // The stamp carries the length too, and must not cut it either, or a file grown by exactly
        // 4 GiB would keep the same length in it.
        EXPECT_EQ(info->stamp.length, *expected.length);
    }
}

// Links are Other even when they lead to a file or folder, and keep a length of their own:
// "folderlink" has 6, the length of the text "folder".
INSTANTIATE_TEST_SUITE_P(
    Entries, PathInfo,
    ::testing::Values(InfoCase{"file", EntryKind::RegularFile, false, false, 3},
                      InfoCase{"readonly", EntryKind::RegularFile, false, true, 2},
                      InfoCase{".hidden", EntryKind::RegularFile, true, false, 0},
                      InfoCase{"folder", EntryKind::Directory, false, false, {}},
                      // the link itself: its length is that of the text "file"
                      InfoCase{"link", EntryKind::Other, false, false, 4},
                      InfoCase{"folderlink", EntryKind::Other, false, false, 6},
                      InfoCase{"fifo", EntryKind::Other, false, false, 0},
                      InfoCase{"huge", EntryKind::RegularFile, false, false,
                               (std::uint64_t{1} << 32) + 2}));

TEST_F(PathInfo, IsNoneForAMissingPath) {
    LinuxFileSystem files;
    EXPECT_EQ(files.pathInfo(dir / "missing"), std::nullopt);
    // A path that goes on below a file fails in the system with a different error than a missing
    // name, and must give the same answer.
    EXPECT_EQ(files.pathInfo(dir / "file/below"), std::nullopt);
}

TEST_F(PathInfo, TheFollowedStampIsTheTargetsAndDiffersFromTheLinks) {
    LinuxFileSystem files;
    const auto target = files.pathInfo(dir / "file");
    const auto link = files.pathInfo(dir / "link");
    ASSERT_TRUE(target && link);
    // Asked through the link or directly, the answer is the stamp pathInfo gives for the file.
    EXPECT_EQ(files.stampFollowingLinks(dir / "link"), target->stamp);
    EXPECT_EQ(files.stampFollowingLinks(dir / "file"), target->stamp);
    // Keeps the two checks above meaningful: if both stamps were equal, following the link or not
    // would make no difference.
    EXPECT_NE(link->stamp, target->stamp);

    fs::create_symlink("nowhere", dir / "dangling");
    // The link exists but its target does not, and it is the target that counts here.
    EXPECT_EQ(files.stampFollowingLinks(dir / "dangling"), std::nullopt);
    EXPECT_EQ(files.stampFollowingLinks(dir / "missing"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Opening files

struct OpenCase {
    const char* relative;
    LinkPolicy links;
    bool opens;
};

void PrintTo(const OpenCase& c, std::ostream* out) {
    *out << c.relative << (c.links == LinkPolicy::Follow ? " following links" : " refusing links");
}

class OpenRegularFile : public ::testing::TestWithParam<OpenCase> {
protected:
    // The entries are the ones an opening could trip over: a FIFO waits for its other end, a
    // socket cannot be opened, and a folder opens but cannot be read as a file.
    void SetUp() override {
        dir.write("file", "hello");
        dir.makeFolder("folder");
        makeFifo(dir / "fifo"); // nobody ever opens its other end
        makeSocket(dir / "sock");
        fs::create_symlink("file", dir / "link");
        fs::create_symlink("fifo", dir / "fifolink");
        fs::create_symlink("folder", dir / "folderlink");
        fs::create_symlink("nowhere", dir / "dangling");
    }

    TempDir dir;
};

// There is no time limit in the test: an opening that waited on the FIFO would show as a hang and
// not as a failed check.
TEST_P(OpenRegularFile, OpensOnlyARegularFileAndNeverWaits) {
    const auto& c = GetParam();
    LinuxFileSystem files;
    const auto file = files.openRegularFile(dir / c.relative, c.links);
    ASSERT_EQ(file != nullptr, c.opens);
    if (file) {
        // Length and content are those of "file" even when it was opened through the link, whose
        // own length would be 4.
        EXPECT_EQ(file->length(), 5u);
        trelin::platform::ByteBuffer content;
        ASSERT_TRUE(trelin::platform::readToEnd(*file, content));
        EXPECT_EQ(text(content), "hello");
    }
}

// Following a link changes where to look, not what may be opened: "link" leads to a regular file
// and opens, while "fifolink" and "folderlink" lead to what is refused directly too.
INSTANTIATE_TEST_SUITE_P(Entries, OpenRegularFile,
                         ::testing::Values(OpenCase{"file", LinkPolicy::Refuse, true},
                                           OpenCase{"file", LinkPolicy::Follow, true},
                                           OpenCase{"link", LinkPolicy::Refuse, false},
                                           OpenCase{"link", LinkPolicy::Follow, true},
                                           OpenCase{"fifo", LinkPolicy::Refuse, false},
                                           OpenCase{"fifo", LinkPolicy::Follow, false},
                                           OpenCase{"fifolink", LinkPolicy::Follow, false},
                                           OpenCase{"folder", LinkPolicy::Follow, false},
                                           OpenCase{"folderlink", LinkPolicy::Follow, false},
                                           OpenCase{"sock", LinkPolicy::Follow, false},
                                           OpenCase{"dangling", LinkPolicy::Follow, false},
                                           OpenCase{"missing", LinkPolicy::Follow, false}));

// Leaves out the link policy, so the default applies. C++ takes default arguments from the type
// the call is made through, which is why the test goes through a FileSystem reference.
TEST_F(OpenRegularFile, RefusesALinkUnlessToldToFollowIt) {
    LinuxFileSystem posix;
    trelin::platform::FileSystem& files = posix;
    EXPECT_EQ(files.openRegularFile(dir / "link"), nullptr);
    EXPECT_NE(files.openRegularFile(dir / "file"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Folders held open: the POSIX one, which works relative to the folder's descriptor, and the
// path-based one every other FileSystem inherits must answer alike.

// LinuxFileSystem with the inherited, path-based openFolder.
class PathBasedFolders final : public LinuxFileSystem {
public:
    // The qualified call bypasses LinuxFileSystem's own version. All other operations remain those
    // of LinuxFileSystem, so the two differ only in how a folder is held open.
    std::unique_ptr<trelin::platform::OpenFolder> openFolder(const std::string& folder) override {
        return FileSystem::openFolder(folder);
    }
};

// The parameter picks the implementation: true for the one based on descriptors, false for the one
// based on paths. Each TEST_P below runs once with either.
class OpenFolder : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        dir.makeFolder("scan");
        dir.write("scan/file", "hello");
        dir.write("scan/.hidden", "hi");
        dir.makeFolder("scan/sub");
        dir.write("scan/sub/inner", "inner");
        makeFifo(dir / "scan/fifo");
        fs::create_symlink("file", dir / "scan/link");
        fs::create_symlink("scan", dir / "scanlink");
    }

    trelin::platform::FileSystem& files() {
        return GetParam() ? static_cast<trelin::platform::FileSystem&>(posix) : pathBased;
    }

    TempDir dir;
    LinuxFileSystem posix;
    PathBasedFolders pathBased;
};

// Uses EXPECT because the function returns a value, and an ASSERT can only leave a function that
// returns nothing.
std::string readWhole(trelin::platform::InputFile& file) {
    trelin::platform::ByteBuffer content;
    EXPECT_TRUE(trelin::platform::readToEnd(file, content));
    return std::string(content.text());
}

TEST_P(OpenFolder, ListsAndOpensItsEntriesAsThePathOperationsDo) {
    const auto folder = files().openFolder(dir / "scan");
    ASSERT_NE(folder, nullptr);
    const auto entries = folder->list(attr::AllEntries);
    ASSERT_TRUE(entries);
    // The listing by path is tested on its own above, so it serves as the measure for both
    // implementations.
    const auto byPath = posix.listFolder(dir / "scan", attr::AllEntries);
    ASSERT_TRUE(byPath);
    EXPECT_EQ(namesOf(*entries), namesOf(*byPath));
    // Stops the test here when the sizes differ, since the loop reads both lists by the same
    // index.
    ASSERT_EQ(entries->size(), byPath->size());
    for (std::size_t i = 0; i < entries->size(); ++i) {
        EXPECT_EQ((*entries)[i].kind, (*byPath)[i].kind) << (*entries)[i].name;
    }
    // An open folder has a reading position, which stands at the end after the first listing; one
    // that was not set back would now give nothing.
    EXPECT_THAT(namesOf(*folder->list(attr::AllFiles)),
                ::testing::ElementsAre(".hidden", "fifo", "file", "link"))
        << "a second listing starts again from the first entry";

    const auto file = folder->openRegularFile("file");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readWhole(*file), "hello");
    EXPECT_EQ(folder->pathInfo("file")->length, 5u);
    EXPECT_EQ(folder->pathInfo("link")->kind, EntryKind::Other);

    // Never a link, a FIFO, a folder or a missing entry; never a path out of the folder.
    for (const char* name :
         {"link", "fifo", "sub", "missing", "sub/inner", "../scan/file", "..", "."}) {
        // "sub/inner" and "../scan/file" do lead to regular files, so a null result there means
        // that the form of the name was refused, not that nothing was found.
        EXPECT_EQ(folder->openRegularFile(name), nullptr) << name;
    }
}

TEST_P(OpenFolder, AFolderThatIsALinkOrMissingIsNeverListed) {
    for (const char* name : {"scanlink", "missing", "scan/file"}) {
        const auto folder = files().openFolder(dir / name);
        // The refusal may come on opening or only on listing, and both are accepted, so that
        // either implementation can refuse where it first notices. What may not happen is that a
        // list comes back.
        EXPECT_TRUE(folder == nullptr || !folder->list(attr::AllEntries)) << name;
    }
}

TEST_P(OpenFolder, OpensASubfolderButNeverALinkAFileOrAPathOut) {
    // Made here and not in SetUp, where it would add a name to the listing checked in the test
    // above.
    fs::create_directory_symlink("sub", dir / "scan/sublink");
    const auto folder = files().openFolder(dir / "scan");
    ASSERT_NE(folder, nullptr);
    const auto sub = folder->openSubfolder("sub");
    ASSERT_NE(sub, nullptr);
    // Leads one level further down: the subfolder has to list and open its own entries, not those
    // of the folder it was opened from.
    EXPECT_THAT(namesOf(*sub->list(attr::AllEntries)), ::testing::ElementsAre("inner"));
    const auto inner = sub->openRegularFile("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(readWhole(*inner), "inner");

    // Only the plain name of a folder directly inside is accepted. "sub/" is refused although a
    // folder "sub" exists, and ".." although it leads to one.
    for (const char* name : {"sublink", "file", "link", "fifo", "missing", "..", ".", "sub/", ""}) {
        const auto opened = folder->openSubfolder(name);
        EXPECT_TRUE(opened == nullptr || !opened->list(attr::AllEntries)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Implementations, OpenFolder, ::testing::Values(true, false),
                         [](const auto& test) {
                             return test.param ? std::string("Descriptor") : std::string("Paths");
                         });

TEST(OpenFolder, KeepsReadingTheFolderItListedWhenItsPathIsSwappedForALink) {
    // The walk lists a folder, then opens its files: a swap in between must not send those
    // reads into the folder the link names.
    TempDir dir;
    dir.makeFolder("scan");
    dir.write("scan/file", "listed");
    dir.makeFolder("elsewhere");
    dir.write("elsewhere/file", "swapped in");
    // Not one of the parametrised tests, because only the descriptor keeps this promise: a folder
    // remembered by its path would go through the new link and read "swapped in".
    LinuxFileSystem files;
    const auto folder = files.openFolder(dir / "scan");
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(folder->list(attr::AllEntries));

    // The rename takes the open folder along under its new name; the descriptor goes on meaning
    // the same folder.
    fs::rename(dir / "scan", dir / "moved");
    fs::create_symlink("elsewhere", dir / "scan");

    const auto file = folder->openRegularFile("file");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readWhole(*file), "listed");
}

TEST(OpenFolder, OpensTheSubfolderItListedWhenAFolderAboveIsSwappedForALink) {
    TempDir dir;
    dir.write("scan/sub/file", "listed");
    dir.write("elsewhere/sub/file", "swapped in");
    LinuxFileSystem files;
    const auto folder = files.openFolder(dir / "scan");
    // Nothing is listed before the swap this time. Having opened the folder is enough to hold on
    // to it.
    ASSERT_NE(folder, nullptr);

    fs::rename(dir / "scan", dir / "moved");
    fs::create_symlink("elsewhere", dir / "scan");

    // The name is looked up in the held folder, now called "moved". Looked up by path, it would
    // give "elsewhere/sub", which has a file of the same name.
    const auto sub = folder->openSubfolder("sub");
    ASSERT_NE(sub, nullptr);
    const auto file = sub->openRegularFile("file");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readWhole(*file), "listed");
}

TEST(OpenFolder, ClimbsToWhateverFolderHoldsItNowAndTellsWhichThatIs) {
    TempDir dir;
    dir.makeFolder("scan/sub");
    dir.makeFolder("other");
    LinuxFileSystem files;
    const auto scan = files.openFolder(dir / "scan");
    ASSERT_NE(scan, nullptr);
    const auto sub = scan->openSubfolder("sub");
    ASSERT_NE(sub, nullptr);
    // Two missing identities would compare equal as well, so there must be one before the
    // comparisons below mean anything.
    ASSERT_TRUE(scan->identity());
    EXPECT_NE(sub->identity(), scan->identity());
    const auto above = sub->openParent();
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(above->identity(), scan->identity());

    // The subfolder stays open while it moves. Its parent is asked of the file system each time,
    // not remembered from the way down.
    fs::rename(dir / "scan/sub", dir / "other/sub");
    const auto moved = sub->openParent();
    ASSERT_NE(moved, nullptr);
    // A walk climbing back up can thus notice that it arrived in "other" and not in the folder it
    // came from.
    EXPECT_EQ(moved->identity(), files.openFolder(dir / "other")->identity());
}

// ---------------------------------------------------------------------------------------------
// Reading a whole file

TEST(ReadToEnd, ReadsEveryByteOfALargeFile) {
    TempDir dir;
    // One mebibyte and 3 bytes, 1048579 in all, so the last part does not fill a block.
    std::string content((1u << 20) + 3, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        // The second term shifts the pattern by one for each 256 bytes: byte 0 is 0, byte 256 is
        // 1. A part read from the wrong place therefore shows, unless it is off by a multiple of
        // 64 KiB, where the pattern repeats.
        content[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
    }
    dir.write("big", content);
    LinuxFileSystem files;
    const auto file = files.openRegularFile(dir / "big", LinkPolicy::Refuse);
    ASSERT_NE(file, nullptr);
    trelin::platform::ByteBuffer read;
    ASSERT_TRUE(trelin::platform::readToEnd(*file, read));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, a megabyte each, on
    // failure.
    EXPECT_TRUE(text(read) == content)
        << "read " << read.bytes().size() << " of " << content.size();
}

TEST(ReadToEnd, ReadsTheLengthTheFileHadWhenOpened) {
    TempDir dir;
    LinuxFileSystem files;

    dir.write("shrinks", "0123456789abcdef");
    auto file = files.openRegularFile(dir / "shrinks", LinkPolicy::Refuse);
    ASSERT_NE(file, nullptr);
    // The file had 16 bytes when it was opened. The end now comes after 10, which counts as a
    // shorter file and not as a failed read.
    fs::resize_file(dir / "shrinks", 10);
    trelin::platform::ByteBuffer content;
    ASSERT_TRUE(trelin::platform::readToEnd(*file, content));
    EXPECT_EQ(text(content), "0123456789");

    dir.write("grows", "0123");
    file = files.openRegularFile(dir / "grows", LinkPolicy::Refuse);
    ASSERT_NE(file, nullptr);
    // Opened with 4 bytes, so those 4 are read and what was added later is left out.
    dir.write("grows", "0123456789");
    // The buffer still holds 10 bytes from the read before; the new content must replace them, not
    // follow them.
    ASSERT_TRUE(trelin::platform::readToEnd(*file, content));
    EXPECT_EQ(text(content), "0123");
}

TEST(ReadToEnd, TellsWhetherTheReadWaitedForTheStorage) {
    TempDir dir;
    LinuxFileSystem files;
    const std::string content(256 * 1024, 'x');
    const auto path = dir.write("cold", content);
    {
        // Written out, then dropped from memory, so that the next read comes from the disk.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The advice below passes over pages that are not written out yet, so without this the
        // content could stay in memory.
        ASSERT_EQ(::fdatasync(fd), 0);
        ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
        ::close(fd);
    }
    trelin::platform::ByteBuffer read;
    auto file = files.openRegularFile(path, LinkPolicy::Refuse);
    ASSERT_NE(file, nullptr);
    // Nothing has been read yet, so opening alone must not set the answer.
    EXPECT_FALSE(file->waitedForStorage());
    ASSERT_TRUE(trelin::platform::readToEnd(*file, read));
    EXPECT_EQ(text(read), content);
    // Kept in a variable because `file` is replaced below, and the answer belongs to the old one.
    const bool waited = file->waitedForStorage();

    // A newly opened file starts with no wait recorded, so the second answer covers only the
    // second read.
    file = files.openRegularFile(path, LinkPolicy::Refuse);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(trelin::platform::readToEnd(*file, read));
    EXPECT_EQ(text(read), content);
    EXPECT_FALSE(file->waitedForStorage()); // in memory now
    if (!waited) {
        // Memory-backed folders keep no copy apart from the storage, and some file systems
        // cannot say: nothing more to check there.
        GTEST_SKIP() << "the temporary folder's file system never makes a read wait";
    }
}

// An open file that hands out its bytes a few at a time, and may fail part way.
class TricklingFile : public trelin::platform::InputFile {
public:
    // `failAt` is the position from which reads fail; without one the file can be read to its end.
    TricklingFile(std::string content, std::optional<std::size_t> failAt)
        : m_content(std::move(content)), m_failAt(failAt) {}

    std::uint64_t length() const override { return m_content.size(); }

    std::optional<std::size_t> read(std::span<std::byte> into) override {
        // Checked before any byte is handed out. With 14, the reads at 0 and 7 succeed and the one
        // at 14 fails, so the failure comes after a partial success.
        if (m_failAt && m_position >= *m_failAt) {
            return std::nullopt;
        }
        // At most 7 bytes, fewer when the room or the rest is smaller, and 0 at the end, which
        // tells the reader that nothing follows.
        const std::size_t count =
            std::min({into.size(), m_content.size() - m_position, std::size_t{7}});
        std::memcpy(into.data(), m_content.data() + m_position, count);
        m_position += count;
        return count;
    }

private:
    std::string m_content;
    std::optional<std::size_t> m_failAt;
    std::size_t m_position = 0;
};

TEST(ReadToEnd, JoinsShortReadsAndReportsAFailedOne) {
    const std::string content = "a line of text read seven bytes at a time";
    // The text has 41 bytes, so it takes five reads of 7 and one of 6, each of which has to be put
    // after the one before.
    TricklingFile whole(content, std::nullopt);
    trelin::platform::ByteBuffer read;
    ASSERT_TRUE(trelin::platform::readToEnd(whole, read));
    EXPECT_EQ(text(read), content);

    TricklingFile broken(content, 14);
    // The 14 bytes already read must not pass for the whole file.
    EXPECT_FALSE(trelin::platform::readToEnd(broken, read));
}

TEST(ReadToEnd, RefusesBeforeReadingAFileLargerThanTheMachinesMemory) {
    // A terabyte that takes no disk: overcommitted memory would grant the room, and the reads
    // would fill it until the system killed the process.
    TempDir dir;
    std::string path;
    // Not every file system can hold a file of this length. A refusal says nothing about the
    // reading, so the test is skipped then.
    try {
        path = dir.writeSparse("huge.db", std::uint64_t{1} << 40, "65E3:w32.Contoh\r\n");
    } catch (const fs::filesystem_error& error) {
        GTEST_SKIP() << "no sparse terabyte here: " << error.what();
    }
    LinuxFileSystem files;
    const auto file = files.openRegularFile(path, LinkPolicy::Refuse);
    ASSERT_NE(file, nullptr);
    trelin::platform::ByteBuffer content;
    // An exception and not false, so that a file too large for memory can be told from a read that
    // failed.
    EXPECT_THROW(trelin::platform::readToEnd(*file, content), std::length_error);
    EXPECT_TRUE(content.bytes().empty());

    // The same buffer serves an ordinary file afterwards.
    const auto small = files.openRegularFile(dir.write("small", "hello"), LinkPolicy::Refuse);
    // The refusal must leave the buffer usable: one that is reused from file to file cannot be
    // lost to a single huge one.
    ASSERT_NE(small, nullptr);
    ASSERT_TRUE(trelin::platform::readToEnd(*small, content));
    EXPECT_EQ(text(content), "hello");
}

// ---------------------------------------------------------------------------------------------
// Canonical folders

// Runs the test in another working folder and comes back afterwards.
class WorkingFolder {
public:
    // The old folder is noted in the initialiser, before the body changes it; the other way round
    // there would be nothing to go back to.
    explicit WorkingFolder(const std::string& folder) : m_previous(fs::current_path()) {
        fs::current_path(folder);
    }
    // A copy would change the working folder back a second time, at some later moment.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    // The working folder belongs to the whole process, so without this the tests that follow would
    // run in the temporary one.
    ~WorkingFolder() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

TEST(CanonicalFolder, GivesTheAbsolutePathWithoutLinksOfAnExistingFolderOnly) {
    TempDir dir;
    dir.makeFolder("real/deep");
    dir.write("file", "x");
    fs::create_directory_symlink("real", dir / "up");
    fs::create_symlink("file", dir / "filelink");
    fs::create_symlink("nowhere", dir / "dangling");
    const std::string deep = dir / "real/deep";

    struct Case {
        std::string path;
        std::optional<std::string> canonical;
    };
    // Relative paths are resolved from the working folder set below. Links are resolved anywhere
    // in a path, so "up/deep" gives "real/deep". "file" and "filelink" exist but are no folders,
    // and give nothing. The expected paths rely on the temporary folder's own path being free of
    // links.
    const std::vector<Case> cases = {
        {"real/deep", deep},
        {"real/deep/", deep},
        {"./real/./deep/../deep", deep},
        {"up/deep", deep},
        {dir / "up/deep", deep},
        {"up", dir / "real"},
        {".", dir.path()},
        {"/", "/"},
        {"file", std::nullopt},
        {"filelink", std::nullopt},
        {"dangling", std::nullopt},
        {"missing", std::nullopt},
    };
    // Declared after `dir` and therefore destroyed before it, so the process has left the
    // temporary folder by the time that is removed.
    WorkingFolder inside(dir.path());
    LinuxFileSystem files;
    for (const auto& c : cases) {
        EXPECT_EQ(files.canonicalFolder(c.path), c.canonical) << c.path;
    }
}

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable) {
    LinuxFileSystem files;
    // The expected value comes from the link the kernel keeps to the running program, which
    // depends neither on the working folder nor on how the program was called.
    EXPECT_EQ(files.programFolder(), fs::canonical("/proc/self/exe").parent_path().string());
}

} // namespace
