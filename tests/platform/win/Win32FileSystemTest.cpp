// The Windows file services on the real file system: attribute masks, links, names outside the
// ANSI code page, moves that never replace, read-only files, long paths.

#include "platform/win32/Win32FileSystem.h"

#include "support/TempDir.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>
#include <winioctl.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using trelin::platform::Change;
using trelin::platform::EntryKind;
using trelin::platform::FolderEntry;
using trelin::platform::LinkPolicy;
using trelin::platform::Win32FileSystem;
using trelin::testing::nativePath;
using trelin::testing::pathExists;
using trelin::testing::readFileBytes;
using trelin::testing::TempDir;
namespace attr = trelin::platform::attr;

namespace {

// Gives the wide form that the Windows calls in these tests need. The UTF-8 path goes through
// nativePath, as it does where the tests use std::filesystem, so both ways of reaching a file name
// the same one.
std::wstring wide(const std::string& utf8) {
    return nativePath(utf8).wstring();
}

// Sets the whole attribute word, so attributes not passed here are dropped rather than kept.
// ASSERT_TRUE in a helper returns from the helper alone: the failure is recorded, but the calling
// test runs on.
void setAttributes(const std::string& path, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(wide(path).c_str(), attributes)) << path;
}

// On failure this is INVALID_FILE_ATTRIBUTES, which has all bits set, so a plain bit test would
// succeed for a missing path. For a link or junction it describes the link itself, not what it
// points to.
DWORD attributesOf(const std::string& path) {
    return GetFileAttributesW(wide(path).c_str());
}

// Whether the path exists as a reparse point.
bool isReparsePoint(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    // The first comparison must stay: without it a path that does not exist would pass as a
    // reparse point, because the error value contains that bit too.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Keeps the order of the listing, so comparing the result with ElementsAre checks the order of the
// entries as well as their names.
std::vector<std::string> namesOf(const std::vector<FolderEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

// Opens by path and reads to the end. A refused or missing file gives the marker text instead of
// an empty string, so it cannot be mistaken for an empty file that was opened.
std::string contentOf(Win32FileSystem& files, const std::string& path, LinkPolicy links) {
    const auto file = files.openRegularFile(path, links);
    if (!file) {
        return "<not opened>";
    }
    trelin::platform::ByteBuffer bytes;
    EXPECT_TRUE(trelin::platform::readToEnd(*file, bytes));
    // Copies the text out, since the buffer ends with this function.
    return std::string(bytes.text());
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. Folders and
// files that a test holds in local variables are closed before the fixture, and with it the
// temporary folder, is destroyed.
class Win32FileSystemTest : public ::testing::Test {
protected:
    // The stamp a scan would keep for the file the path names now.
    trelin::platform::FileStamp examined(const std::string& path) {
        // A path without info records a failure and yields an empty stamp, so the test goes on.
        // Take the stamp before the change under test: the delete and move calls compare it with
        // the file they find.
        const auto info = files.pathInfo(path);
        EXPECT_TRUE(info.has_value()) << path;
        return info ? info->stamp : trelin::platform::FileStamp{};
    }
    // Opens the folder, making it when its last part is missing, and hands ownership to the
    // caller. A problem is recorded as a failure but does not stop the test, so callers that need
    // the pointer check it themselves.
    std::unique_ptr<trelin::platform::OwnFolder> ownFolder(const std::string& path) {
        auto opened = files.openOwnFolder(path, 0700);
        EXPECT_EQ(opened.problem, trelin::platform::OwnFolderProblem::None) << path;
        return std::move(opened.folder);
    }

    TempDir dir;
    Win32FileSystem files;
};

// ---------------------------------------------------------------------------------------------
// Listing

struct MaskCase {
    const char* label;
    unsigned mask;
    // Expected names in listing order, because the match is by position.
    std::vector<std::string> names;
};

// One folder holds an entry for each attribute of interest, and each case lists it with another
// mask. An entry needs all its special bits in the mask: both.dat is hidden and system, so it is
// absent under Hidden alone and under System alone, and hiddenfolder is absent under Directory
// alone.
TEST_F(Win32FileSystemTest, TheMaskListsHiddenSystemAndFolderEntriesOnlyWhenItCarriesTheirBits) {
    dir.write("list/plain.txt", "p");
    setAttributes(dir.write("list/readonly.txt", "r"), FILE_ATTRIBUTE_READONLY);
    setAttributes(dir.write("list/archived.txt", "a"), FILE_ATTRIBUTE_ARCHIVE);
    setAttributes(dir.write("list/hidden.txt", "h"), FILE_ATTRIBUTE_HIDDEN);
    setAttributes(dir.write("list/system.sys", "s"), FILE_ATTRIBUTE_SYSTEM);
    setAttributes(dir.write("list/both.dat", "b"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    dir.makeFolder("list/folder");
    setAttributes(dir.makeFolder("list/hiddenfolder"),
                  FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);

    const std::vector<MaskCase> cases = {
        {"0: plain files only, read-only and archive included",
         0,
         {"archived.txt", "plain.txt", "readonly.txt"}},
        {"hidden", attr::Hidden, {"archived.txt", "hidden.txt", "plain.txt", "readonly.txt"}},
        {"system", attr::System, {"archived.txt", "plain.txt", "readonly.txt", "system.sys"}},
        {"39: every file, no folder",
         attr::AllFiles,
         {"archived.txt", "both.dat", "hidden.txt", "plain.txt", "readonly.txt", "system.sys"}},
        {"directory without hidden",
         attr::Directory,
         {"archived.txt", "folder", "plain.txt", "readonly.txt"}},
        {"55: everything",
         attr::AllEntries,
         {"archived.txt", "both.dat", "folder", "hidden.txt", "hiddenfolder", "plain.txt",
          "readonly.txt", "system.sys"}},
    };
    for (const auto& c : cases) {
        const auto listed = files.listFolder(dir / "list", c.mask);
        // The listing is dereferenced on the next line, so a failed one has to end the test here.
        ASSERT_TRUE(listed) << c.label;
        EXPECT_THAT(namesOf(*listed), ElementsAreArray(c.names)) << c.label;
    }

    const auto all = files.listFolder(dir / "list", attr::AllEntries);
    ASSERT_TRUE(all);
    // The kind comes from what the entry is, not from its attributes: hidden, system and read-only
    // files are still regular files, and a hidden folder is still a directory.
    for (const auto& entry : *all) {
        const bool folder = entry.name == "folder" || entry.name == "hiddenfolder";
        EXPECT_EQ(entry.kind, folder ? EntryKind::Directory : EntryKind::RegularFile) << entry.name;
    }
    const auto hidden = files.pathInfo(dir / "list/hidden.txt");
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->hidden);
    // The file was written with the single byte "h", so the length is 1.
    EXPECT_EQ(hidden->length, 1u);
    const auto readOnly = files.pathInfo(dir / "list/readonly.txt");
    ASSERT_TRUE(readOnly);
    EXPECT_TRUE(readOnly->readOnly);
    EXPECT_FALSE(readOnly->hidden);
}

// Covers the two spellings that end in a separator. For a drive root it cannot be trimmed away:
// "C:" without the backslash means the current folder on that drive, not its root.
TEST_F(Win32FileSystemTest, ADriveRootAndAFolderWithATrailingSeparatorAreListed) {
    dir.write("t/a.txt", "a");
    const auto withSeparator = files.listFolder(dir / "t\\", attr::AllEntries);
    ASSERT_TRUE(withSeparator);
    EXPECT_THAT(namesOf(*withSeparator), ElementsAre("a.txt"));
    EXPECT_TRUE(files.listFolder("C:\\", attr::AllEntries)) << "the root of drive C";
    EXPECT_FALSE(files.listFolder(dir / "t/a.txt", attr::AllEntries)) << "a file is no folder";
    EXPECT_FALSE(files.listFolder(dir / "missing", attr::AllEntries));
}

// A junction (mount point reparse point) from `link` to the folder `target`, made with
// FSCTL_SET_REPARSE_POINT as the system's own tools do. False when the file system refuses.
bool makeJunction(const std::string& link, const std::string& target) {
    // A mount point is set on an existing empty folder, so that folder is made first. A name
    // already in use ends the attempt here. If a later step fails, the plain folder stays behind,
    // so callers must not treat the path as a junction after a false result.
    if (!CreateDirectoryW(wide(link).c_str(), nullptr)) {
        return false;
    }
    // Backup semantics are required to get a handle to a folder at all. The reparse flag makes the
    // handle stand for the folder itself instead of following a link.
    const HANDLE folder =
        CreateFileW(wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::wstring substitute = L"\\??\\" + wide(target);
    const std::wstring print = wide(target);
    // The structure counts bytes, not characters, and its lengths leave out the closing NULs.
    const auto substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    const auto printBytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
    // REPARSE_DATA_BUFFER for a mount point: tag, lengths, then both names with their NULs.
    std::vector<BYTE> buffer(std::size_t{16} + substituteBytes + 2 + printBytes + 2, 0);
    // Copies two bytes at a byte offset, which avoids writing through a cast pointer into the byte
    // buffer.
    auto put16 = [&](std::size_t at, WORD value) { std::memcpy(&buffer[at], &value, 2); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    // The data length leaves out the first 8 bytes, which are the tag, this length and a reserved
    // word. For the target C:\t the print name takes 8 bytes and the substitute name 16, so the
    // buffer has 16 + 16 + 2 + 8 + 2 = 44 bytes and the value here is 36.
    put16(4, static_cast<WORD>(buffer.size() - 8));
    put16(8, 0);
    put16(10, substituteBytes);
    // Name offsets count from byte 16, where the names begin. The print name follows the
    // substitute name and its 2-byte NUL, so for a 16-byte substitute name it starts at 18.
    put16(12, static_cast<WORD>(substituteBytes + 2));
    put16(14, printBytes);
    // The NULs after both names are not copied: the buffer was filled with zeros and these copies
    // leave those places alone.
    std::memcpy(&buffer[16], substitute.data(), substituteBytes);
    std::memcpy(&buffer[16 + substituteBytes + 2], print.data(), printBytes);
    DWORD returned = 0;
    const bool made =
        DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) != 0;
    CloseHandle(folder);
    // Success of the call is not enough; the attribute is read back, so a system that accepts the
    // request without making a junction leads to a skipped test instead of a wrong failure.
    return made && isReparsePoint(link);
}

// The flag lets an account without the symbolic link privilege make the link where the system
// permits it. The result is read back as for junctions, because a reported success may have made
// nothing.
bool makeFileLink(const std::string& link, const std::string& target) {
    return CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
           isReparsePoint(link);
}

// The junction still appears in its parent's listing, but as Other, so code that descends into
// Directory entries passes it by. Listing it directly fails as well, although its target exists
// and holds a file.
TEST_F(Win32FileSystemTest, AJunctionIsNeverEnteredNorListedAsAFolder) {
    dir.write("outside/far.exe", "far");
    dir.makeFolder("scan");
    if (!makeJunction(dir / "scan/junction", dir / "outside")) {
        GTEST_SKIP() << "this system does not make junctions (FSCTL_SET_REPARSE_POINT refused, "
                        "or the folder is not reported as a reparse point)";
    }
    const auto listed = files.listFolder(dir / "scan", attr::AllEntries);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].kind, EntryKind::Other);
    EXPECT_FALSE(files.listFolder(dir / "scan/junction", attr::AllEntries));
    const auto info = files.pathInfo(dir / "scan/junction");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, EntryKind::Other);
}

// The same link is opened under both policies: Refuse yields nothing, Follow yields the target's
// text. pathInfo takes no policy and describes the link itself, hence Other and not RegularFile.
TEST_F(Win32FileSystemTest, AFileLinkIsOpenedOnlyWhenLinksAreFollowed) {
    const std::string target = dir.write("target.txt", "target");
    if (!makeFileLink(dir / "link.txt", target)) {
        GTEST_SKIP() << "this system does not make symbolic links (wine 8 reports success for "
                        "CreateSymbolicLinkW and makes nothing)";
    }
    EXPECT_EQ(contentOf(files, dir / "link.txt", LinkPolicy::Refuse), "<not opened>");
    EXPECT_EQ(contentOf(files, dir / "link.txt", LinkPolicy::Follow), "target");
    const auto info = files.pathInfo(dir / "link.txt");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, EntryKind::Other);
}

// ---------------------------------------------------------------------------------------------
// Names and paths

// ---------------------------------------------------------------------------------------------
// Folders held open

std::string readWhole(trelin::platform::InputFile& file) {
    // Counterpart of contentOf for a file that is already open, as one opened through a folder is.
    // Going back to the path would defeat the tests in which that path has come to mean another
    // folder.
    trelin::platform::ByteBuffer bytes;
    EXPECT_TRUE(trelin::platform::readToEnd(file, bytes));
    return std::string(bytes.text());
}

TEST_F(Win32FileSystemTest, AnOpenFolderListsAndOpensOnlyItsOwnEntries) {
    dir.write("scan/file.txt", "hello");
    setAttributes(dir.write("scan/hidden.txt", "h"), FILE_ATTRIBUTE_HIDDEN);
    dir.write("scan/sub/inner.txt", "inner");
    // Lies next to the folder on purpose. Since it exists, a null result for ..\beside.txt shows
    // that the name was refused, not that nothing was found there.
    dir.write("beside.txt", "beside");
    const auto folder = files.openFolder(dir / "scan");
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(folder->allowsConcurrentReads());

    const auto entries = folder->list(attr::AllEntries);
    ASSERT_TRUE(entries);
    EXPECT_THAT(namesOf(*entries), ElementsAre("file.txt", "hidden.txt", "sub"));
    // Listing through the open folder and listing by path must agree in names and in order.
    EXPECT_EQ(namesOf(*entries), namesOf(*files.listFolder(dir / "scan", attr::AllEntries)));
    EXPECT_THAT(namesOf(*folder->list(0)), ElementsAre("file.txt"))
        << "a second listing starts again from the first entry";

    const auto file = folder->openRegularFile("FILE.TXT");
    ASSERT_NE(file, nullptr) << "names do not tell letter case apart, as for the system's calls";
    EXPECT_EQ(readWhole(*file), "hello");
    const auto info = folder->pathInfo("hidden.txt");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->hidden);
    EXPECT_EQ(info->length, 1u);
    EXPECT_EQ(info->kind, EntryKind::RegularFile);
    EXPECT_EQ(folder->pathInfo("sub")->kind, EntryKind::Directory);

    // Never a folder or a missing entry; never a path out of the folder.
    for (const char* name : {"sub", "missing", "sub\\inner.txt", "sub/inner.txt", "..\\beside.txt",
                             "../beside.txt", "..", ".", ""}) {
        EXPECT_EQ(folder->openRegularFile(name), nullptr) << name;
    }
    // "sub" is not among these names because pathInfo does describe a subfolder, whereas
    // openRegularFile refuses it.
    for (const char* name : {"missing", "sub\\inner.txt", "..\\beside.txt", "..", ""}) {
        EXPECT_FALSE(folder->pathInfo(name)) << name;
    }
}

// The subfolder is reached through its open parent and then lists and opens its own entries in the
// same way. Names match without regard to case, so "SUB" finds "sub"; files, missing names, paths
// and the dot names give null.
TEST_F(Win32FileSystemTest, AnOpenFolderOpensItsSubfoldersButNeverAFileOrAPathOut) {
    dir.write("scan/sub/inner.txt", "inner");
    dir.write("scan/file.txt", "file");
    dir.write("beside/other.txt", "beside");
    const auto folder = files.openFolder(dir / "scan");
    ASSERT_NE(folder, nullptr);
    const auto sub = folder->openSubfolder("SUB");
    ASSERT_NE(sub, nullptr);
    EXPECT_THAT(namesOf(*sub->list(attr::AllEntries)), ElementsAre("inner.txt"));
    const auto inner = sub->openRegularFile("inner.txt");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(readWhole(*inner), "inner");
    // Checked first because two empty identities would compare equal, and the comparison with the
    // folder opened by path would then prove nothing.
    ASSERT_TRUE(sub->identity());
    EXPECT_NE(sub->identity(), folder->identity());
    EXPECT_EQ(sub->identity(), files.openFolder(dir / "scan/sub")->identity());

    for (const char* name : {"file.txt", "missing", "..\\beside", "../beside", "..", ".", ""}) {
        EXPECT_EQ(folder->openSubfolder(name), nullptr) << name;
    }
}

// A share mode of 0 makes any later open for reading fail while the handle lives. The facts must
// still be available, by path and by name in either letter case, so a locked file can be reported
// even though its content cannot be read.
TEST_F(Win32FileSystemTest, AFileHeldOpenWithoutSharingIsDescribedButNotRead) {
    const std::string path = dir.write("scan/Locked.dat", "0123456789");
    const HANDLE locked = CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    const auto folder = files.openFolder(dir / "scan");
    ASSERT_NE(folder, nullptr);
    // The facts are gathered while the file is locked but checked after CloseHandle, so a failing
    // ASSERT in the loop cannot leave the test with the file still held.
    const auto byPath = files.pathInfo(path);
    const auto byName = folder->pathInfo("Locked.dat");
    const auto otherCase = folder->pathInfo("LOCKED.DAT");
    EXPECT_EQ(folder->openRegularFile("Locked.dat"), nullptr) << "held without sharing";
    CloseHandle(locked);
    for (const auto& info : {byPath, byName, otherCase}) {
        ASSERT_TRUE(info);
        EXPECT_EQ(info->kind, EntryKind::RegularFile);
        EXPECT_EQ(info->length, 10u);
    }
    EXPECT_FALSE(folder->pathInfo("missing.dat"));
}

// Each round opens a folder, renames it away and puts another one at the old path. Reads through
// the open folder must go on reaching the first one, which shows that it works from what it holds
// open and not from the remembered path.
TEST_F(Win32FileSystemTest, AnOpenFolderKeepsToTheFolderItOpenedWhenItsPathIsSwapped) {
    struct Swap {
        const char* label;
        // Puts something new at the path and returns false when the system cannot do so. A plain
        // function pointer is enough since the lambdas capture nothing.
        bool (*replace)(const std::string& path, const std::string& elsewhere);
    };
    const Swap swaps[] = {
        {"renamed, another folder made in its place",
         [](const std::string& path, const std::string& elsewhere) {
             return CreateDirectoryW(wide(path).c_str(), nullptr) &&
                    CopyFileW(wide(elsewhere + "\\file.txt").c_str(),
                              wide(path + "\\file.txt").c_str(), TRUE) &&
                    CopyFileW(wide(elsewhere + "\\only-elsewhere.txt").c_str(),
                              wide(path + "\\only-elsewhere.txt").c_str(), TRUE);
         }},
        {"renamed, a junction to another folder made in its place",
         [](const std::string& path, const std::string& elsewhere) {
             return makeJunction(path, elsewhere);
         }},
    };
    for (const auto& swap : swaps) {
        SCOPED_TRACE(swap.label);
        // A new folder for each round, as the round before has left its renamed and replaced
        // folders behind.
        TempDir round;
        round.write("scan/file.txt", "listed");
        round.write("scan/only-listed.txt", "l");
        round.write("elsewhere/file.txt", "swapped in");
        round.write("elsewhere/only-elsewhere.txt", "e");
        const auto folder = files.openFolder(round / "scan");
        ASSERT_NE(folder, nullptr);
        // Lists once before the swap, so the listing after it also shows that a repeated listing
        // starts afresh and still reads the first folder.
        ASSERT_TRUE(folder->list(attr::AllEntries));

        // Windows refuses to rename a folder held by a handle that does not share delete access,
        // so this step also checks how the folder is held open.
        ASSERT_TRUE(MoveFileW(wide(round / "scan").c_str(), wide(round / "moved").c_str()))
            << "an open folder can be renamed: error " << GetLastError();
        if (!swap.replace(round / "scan", round / "elsewhere")) {
            std::cout << "[ skipped  ] " << swap.label << ": this system cannot make it\n";
            // Gives up this round alone; GTEST_SKIP would end the whole test and lose the rounds
            // still to come.
            continue;
        }
        // Makes sure the path now leads to the other folder. Without this, reading "listed" below
        // would say nothing about the swap.
        ASSERT_EQ(contentOf(files, round / "scan/file.txt", LinkPolicy::Follow), "swapped in");

        // What the open folder reads is the folder it opened, or nothing; never the new one.
        const auto file = folder->openRegularFile("file.txt");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(readWhole(*file), "listed");
        const auto info = folder->pathInfo("file.txt");
        ASSERT_TRUE(info);
        // "listed" has 6 bytes and "swapped in" has 10, so the length tells which of the two files
        // was described.
        EXPECT_EQ(info->length, 6u);
        const auto entries = folder->list(attr::AllEntries);
        ASSERT_TRUE(entries);
        EXPECT_THAT(namesOf(*entries), ElementsAre("file.txt", "only-listed.txt"));
        EXPECT_EQ(folder->openRegularFile("only-elsewhere.txt"), nullptr);
    }
}

// A closing separator must not turn the junction into its target, so both spellings are refused.
TEST_F(Win32FileSystemTest, AJunctionIsNeverOpenedAsAFolder) {
    dir.write("outside/far.exe", "far");
    if (!makeJunction(dir / "junction", dir / "outside")) {
        GTEST_SKIP() << "this system does not make junctions";
    }
    EXPECT_EQ(files.openFolder(dir / "junction"), nullptr);
    EXPECT_EQ(files.openFolder(dir / "junction\\"), nullptr);
}

TEST_F(Win32FileSystemTest, NamesOutsideTheAnsiCodePageAreListedReadMovedAndDeleted) {
    const std::vector<std::string> names = {
        "\xd0\x94\xd0\xb0\xd1\x82\xd0\xb0.exe",                  // Дата.exe
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe3\x83\x95.txt", // 日本語 フ.txt
        "cara-membaca-\xc3\xa9\xc3\xb1-\xf0\x9f\x98\x80.dat",    // é, ñ and an emoji
    };
    for (const auto& name : names) {
        dir.write("names/" + name, "content of " + name);
    }
    const auto listed = files.listFolder(dir / "names", attr::AllEntries);
    ASSERT_TRUE(listed);
    // The listing is expected in the byte order of the UTF-8 names, which is how std::string
    // compares. Here the name starting with "c" (63 hex) comes first, then the one starting with
    // d0, then e6.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_THAT(namesOf(*listed), ElementsAreArray(sorted));

    const auto moved = ownFolder(dir / "moved");
    for (const auto& name : names) {
        const std::string path = dir / ("names/" + name);
        EXPECT_EQ(contentOf(files, path, LinkPolicy::Refuse), "content of " + name);
        const std::string there = dir / ("moved/" + name + "_vir");
        // The stamp is taken from the source path just before the move. The delete below needs a
        // new call to examined with the new path, because the old one no longer exists.
        EXPECT_EQ(moved->moveHere(path, examined(path), name + "_vir", 0600), Change::Done) << name;
        EXPECT_EQ(readFileBytes(there), "content of " + name);
        EXPECT_EQ(files.deleteFile(there, examined(there)), Change::Done) << name;
        EXPECT_FALSE(pathExists(there)) << name;
    }
}

TEST_F(Win32FileSystemTest, PathsLongerThanMaxPathAreReachedWhole) {
    std::string relative = "deep";
    // The current length serves as a suffix that keeps the names distinct: "deep" has 4
    // characters, so the first part added ends in -4, making 30 in all, and the next ends in -30.
    // Each part stays short while the whole path reaches at least 400 characters.
    while ((dir / relative).size() < 400) {
        relative += "/folder-with-a-long-name-" + std::to_string(relative.size());
    }
    std::string folder = dir.path();
    for (std::size_t start = 0; start < relative.size();) {
        // For the last part find returns npos, which min turns into the full length; start then
        // becomes one more than the size and the loop ends. The first pass takes 0 to 4, "deep",
        // and the next starts at 5, after the slash.
        const auto end = std::min(relative.find('/', start), relative.size());
        folder += "\\" + relative.substr(start, end - start);
        // Folders are made level by level because openOwnFolder does not make missing parents.
        ASSERT_NE(ownFolder(folder), nullptr) << folder.size();
        start = end + 1;
    }
    ASSERT_GT(folder.size(), static_cast<std::size_t>(MAX_PATH));
    const std::string file = folder + "\\virus.exe";
    const HANDLE created = CreateFileW((L"\\\\?\\" + wide(file)).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(created, "deep", 4, &written, nullptr);
    CloseHandle(created);

    const auto listed = files.listFolder(folder, attr::AllEntries);
    ASSERT_TRUE(listed);
    EXPECT_THAT(namesOf(*listed), ElementsAre("virus.exe"));
    EXPECT_EQ(contentOf(files, file, LinkPolicy::Refuse), "deep");
    EXPECT_EQ(ownFolder(folder)->moveHere(file, examined(file), "virus.exe_vir", 0600),
              Change::Done);
    // Kept in a variable for the second delete: calling examined on the deleted file would record
    // a failure of its own.
    const auto stamp = examined(file + "_vir");
    EXPECT_EQ(files.deleteFile(file + "_vir", stamp), Change::Done);
    EXPECT_EQ(files.deleteFile(file + "_vir", stamp), Change::Missing);
}

// The canonical form resolves ".." and drops the closing separator, so different spellings of one
// folder compare equal. A file or a missing path gives no result.
TEST_F(Win32FileSystemTest, CanonicalFolderIsAbsoluteAndProgramFolderHoldsThisTest) {
    dir.makeFolder("a/b");
    EXPECT_EQ(files.canonicalFolder(dir / "a/b/../b/"), dir / "a/b");
    EXPECT_EQ(files.canonicalFolder(dir / "a/b"), dir / "a/b");
    EXPECT_FALSE(files.canonicalFolder(dir.write("a/file.txt", "f")));
    EXPECT_FALSE(files.canonicalFolder(dir / "missing"));

    const std::string program = files.programFolder();
    EXPECT_NE(program.back(), '\\');
    // The program folder comes without a closing separator, so one is added here. The test needs
    // this helper program to lie beside its own executable.
    EXPECT_TRUE(pathExists(program + "\\trelin-test-sleeper.exe")) << program;
}

// ---------------------------------------------------------------------------------------------
// Changes

TEST_F(Win32FileSystemTest, MoveNeverReplacesAndReportsWhatHappened) {
    const std::string source = dir.write("from/setup.exe", "virus");
    const std::string taken = dir.write("to/setup.exe_vir", "already there");
    const auto to = ownFolder(dir / "to");

    // A name already taken is reported as Exists, and both files keep their content. The source is
    // then still there for the move to a free name at the end of the test.
    EXPECT_EQ(to->moveHere(source, examined(source), "setup.exe_vir", 0600), Change::Exists);
    EXPECT_EQ(readFileBytes(source), "virus");
    EXPECT_EQ(readFileBytes(taken), "already there");

    // The empty stamp matches no file, yet the answer is Missing and not Changed: there is nothing
    // at the path to compare it with.
    EXPECT_EQ(to->moveHere(dir / "from/missing.exe", {}, "x_vir", 0600), Change::Missing);
    const std::string folder = dir / "from";
    EXPECT_EQ(to->moveHere(folder, examined(folder), "from_vir", 0600), Change::Changed)
        << "a folder is never moved";
    EXPECT_TRUE(fs::is_directory(nativePath(dir / "from")));

    EXPECT_EQ(to->moveHere(source, examined(source), "setup.exe.1_vir", 0600), Change::Done);
    EXPECT_EQ(readFileBytes(dir / "to/setup.exe.1_vir"), "virus");
    EXPECT_FALSE(pathExists(source));
}

TEST_F(Win32FileSystemTest, DeleteAndMoveTouchNothingButTheFileThatWasExamined) {
    const std::string path = dir.write("scan/report.doc", "infected");
    const auto seen = examined(path);
    // Saved over by a rename, as an editor saves.
    const std::string clean = dir.write("scan/report.tmp", "a clean document");
    // The path stays the same but now names another file, so the stamp taken before is out of
    // date. Both calls must notice this and leave the new document where it is.
    ASSERT_TRUE(MoveFileExW(wide(clean).c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING));

    EXPECT_EQ(files.deleteFile(path, seen), Change::Changed);
    EXPECT_EQ(ownFolder(dir / "Karantina")->moveHere(path, seen, "report.doc_vir", 0600),
              Change::Changed);
    EXPECT_EQ(readFileBytes(path), "a clean document");
    EXPECT_FALSE(pathExists(dir / "Karantina/report.doc_vir"));
}

TEST_F(Win32FileSystemTest, AMoveToAnotherDriveCopiesThenRemovesTheSource) {
    // Under wine the temporary folder lies on drive C and the build machine's /tmp is Z:\tmp.
    const std::string otherFolder = "Z:\\tmp";
    if (!dir.path().starts_with("C:") || !fs::is_directory(nativePath(otherFolder))) {
        GTEST_SKIP() << "no folder on a second drive here";
    }
    // Declared after the drive check because it creates its folder on the second drive, which has
    // to exist by then.
    TempDir elsewhere(otherFolder);
    const auto into = ownFolder(elsewhere.path());
    const std::string source = dir.write("cross/setup.exe", "virus");
    const std::string destination = elsewhere / "setup.exe_vir";
    EXPECT_EQ(into->moveHere(source, examined(source), "setup.exe_vir", 0600), Change::Done);
    EXPECT_EQ(readFileBytes(destination), "virus");
    EXPECT_FALSE(pathExists(source));
    // The rule against replacing holds across drives too: the file already there keeps its content
    // and the source is not removed.
    const std::string again = dir.write("cross/again.exe", "2");
    EXPECT_EQ(into->moveHere(again, examined(again), "setup.exe_vir", 0600), Change::Exists);
    EXPECT_EQ(readFileBytes(destination), "virus");
    EXPECT_EQ(readFileBytes(again), "2");
}

// Windows refuses to delete a read-only file by an ordinary call, so deleteFile has to cope with
// the attribute. Both rounds use one name, which works because the first round's file is gone by
// the time the second is written.
TEST_F(Win32FileSystemTest, ReadOnlyHiddenAndSystemFilesAreDeleted) {
    for (const DWORD attributes :
         {DWORD{FILE_ATTRIBUTE_READONLY},
          DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}}) {
        const std::string path = dir.write("locked.exe", "virus");
        setAttributes(path, attributes);
        EXPECT_EQ(files.deleteFile(path, examined(path)), Change::Done);
        EXPECT_FALSE(pathExists(path));
    }
    EXPECT_EQ(files.deleteFile(dir / "locked.exe", {}), Change::Missing);
}

// Opening makes the folder the first time and finds it the second time. A missing parent is not
// made but reported as Unusable, while a file in the folder's place has a problem value of its
// own, NotAFolder.
TEST_F(Win32FileSystemTest, TheOwnFolderIsMadeOnceAndNeverAFile) {
    EXPECT_NE(ownFolder(dir / "Karantina"), nullptr);
    EXPECT_NE(ownFolder(dir / "Karantina"), nullptr);
    EXPECT_EQ(files.openOwnFolder(dir / "missing/Karantina", 0700).problem,
              trelin::platform::OwnFolderProblem::Unusable);
    dir.write("file", "x");
    EXPECT_EQ(files.openOwnFolder(dir / "file", 0700).problem,
              trelin::platform::OwnFolderProblem::NotAFolder);
}

// ---------------------------------------------------------------------------------------------
// What the quarantine does with what it holds

// The modification time of a file, in nanoseconds since 1970.
std::int64_t modifiedNs(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A file that cannot be read gives 0, which differs from the times the tests expect, so the
    // comparison fails visibly.
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    const auto ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime);
    // FILETIME counts steps of 100 ns from 1601, so the distance to 1970 is taken off before
    // scaling. For example, 131444736001234567 ticks leave 15000000001234567, which is
    // 1500000000123456700 ns. Results are multiples of 100, so an expected time must be one as
    // well.
    return (ticks - 116444736000000000) * 100;
}

TEST_F(Win32FileSystemTest, TheOwnFolderListsReadsAndRemovesOnlyWhatItHolds) {
    dir.write("Karantina/a_vir", "virus");
    dir.write("Karantina/records", "1234567890");
    dir.makeFolder("Karantina/sub");
    const auto changed = dir.write("Karantina/changed_vir", "virus");
    dir.write("outside", "small");
    const auto folder = ownFolder(dir / "Karantina");
    // Taken before the append below, so this stamp is out of date when remove gets it.
    const auto seenChanged = examined(changed);
    // The stream is a temporary that closes at the end of the statement, so the added text is in
    // the file before the next check.
    std::ofstream(nativePath(changed), std::ios::app) << " and more";

    const auto listed = folder->list();
    ASSERT_TRUE(listed);
    EXPECT_THAT(namesOf(*listed), ElementsAre("a_vir", "changed_vir", "records", "sub"));
    const auto info = folder->info("a_vir");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->stamp.identity(), examined(dir / "Karantina/a_vir").identity());
    EXPECT_FALSE(folder->info("missing"));
    EXPECT_FALSE(folder->info("..\\outside"));

    // The limit is inclusive: the file has 10 bytes, so a limit of 10 reads it and 9 gives nothing
    // rather than a shortened text.
    EXPECT_EQ(folder->readSmallFile("records", 10), "1234567890");
    EXPECT_EQ(folder->readSmallFile("records", 9), std::nullopt);
    EXPECT_EQ(folder->readSmallFile("sub", 100), std::nullopt);
    EXPECT_EQ(folder->readSmallFile("..\\outside", 100), std::nullopt);

    EXPECT_EQ(folder->remove("a_vir", examined(dir / "Karantina/a_vir")), Change::Done);
    EXPECT_EQ(folder->remove("changed_vir", seenChanged), Change::Changed);
    EXPECT_EQ(folder->remove("missing", seenChanged), Change::Missing);
    // Even the right stamp of an existing file does not help: a name that leads out of the folder
    // is Failed, unlike an absent plain name, which is Missing.
    EXPECT_EQ(folder->remove("..\\outside", examined(dir / "outside")), Change::Failed);
    EXPECT_THAT(trelin::testing::namesIn(dir / "Karantina"),
                ElementsAre("changed_vir", "records", "sub"));
    EXPECT_TRUE(pathExists(dir / "outside"));
}

// The own folder's lock is a byte-range lock on a file of its own: while it is held no other
// handle can take it, and it is free again once the holder goes.
TEST_F(Win32FileSystemTest, TheOwnFolderLockShutsOutOtherHoldersUntilItIsReleased) {
    const auto folder = ownFolder(dir / "Karantina");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->knownAbsent("lock"));
    EXPECT_EQ(folder->lock("..\\escape"), nullptr);
    // Tries the lock as another holder would, through a handle of its own. It opens with full
    // sharing, so a refusal can come from the byte-range lock alone, and OPEN_EXISTING requires
    // the lock file to be there already.
    const auto tryLock = [&] {
        const auto wide = nativePath(dir / "Karantina/lock").wstring();
        HANDLE other = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(other, INVALID_HANDLE_VALUE);
        // All zeros put the range at offset 0, and the call asks for one byte there. With
        // LOCKFILE_FAIL_IMMEDIATELY a lock held elsewhere gives false at once instead of blocking
        // the test.
        OVERLAPPED at{};
        const bool taken = LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                      1, 0, &at) != 0;
        // Closing the handle also gives up a lock just taken, so a successful try does not stand
        // in the way of the later folder->lock call.
        CloseHandle(other);
        return taken;
    };
    {
        // The lock lives as long as this object; the end of the inner block releases it, and the
        // try after the block depends on that.
        const auto held = folder->lock("lock");
        ASSERT_NE(held, nullptr);
        EXPECT_FALSE(folder->knownAbsent("lock"));
        EXPECT_FALSE(tryLock()) << "taken while held";
    }
    EXPECT_TRUE(tryLock()) << "free once released";
    EXPECT_NE(folder->lock("lock"), nullptr);
}

TEST_F(Win32FileSystemTest, ReplaceFileGivesTheNewContentWholeAndLeavesNoTemporary) {
    dir.write("Karantina/records", "old records");
    const auto folder = ownFolder(dir / "Karantina");
    EXPECT_TRUE(folder->replaceFile("records", "new records"));
    EXPECT_EQ(readFileBytes(dir / "Karantina/records"), "new records");
    // The length is given because the text starts with a NUL: built from the literal alone, the
    // string would be empty and the test would not show that binary content survives.
    EXPECT_TRUE(folder->replaceFile("fresh", std::string("\0binary", 7)));
    EXPECT_EQ(readFileBytes(dir / "Karantina/fresh"), std::string("\0binary", 7));
    dir.makeFolder("Karantina/folder");
    EXPECT_FALSE(folder->replaceFile("folder", "x"));
    EXPECT_FALSE(folder->replaceFile("..\\escape", "x"));
    // The listing comes after the two refused calls as well, so it also shows that a failed
    // replacement leaves no extra file behind.
    EXPECT_THAT(trelin::testing::namesIn(dir / "Karantina"),
                ElementsAre("folder", "fresh", "records"));
}

TEST_F(Win32FileSystemTest, MoveOutPutsTheFileBackWithItsFactsAndNeverReplaces) {
    const std::string content = "virus \x01\x02";
    const auto folder = ownFolder(dir / "Karantina");
    // Mode 0444 has no write bit, which is expected to come back as the read-only attribute. The
    // time is a multiple of 100 ns, so the file system's steps can hold it exactly.
    const trelin::platform::RestoredFacts readOnly{0444, 1'500'000'000'123'456'700, {}, {}};

    const auto inside = dir.write("Karantina/tool.exe", content);
    const auto destination = dir.makeFolder("home/docs") + "\\tool.exe";
    EXPECT_EQ(folder->moveOut("tool.exe", examined(inside), destination, readOnly), Change::Done);
    EXPECT_FALSE(pathExists(inside));
    EXPECT_EQ(readFileBytes(destination), content);
    EXPECT_NE(attributesOf(destination) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(modifiedNs(destination), readOnly.modifiedNs);

    const auto again = dir.write("Karantina/tool.exe", "another");
    EXPECT_EQ(folder->moveOut("tool.exe", examined(again), destination, {}), Change::Exists);
    EXPECT_EQ(readFileBytes(again), "another");
    EXPECT_EQ(readFileBytes(destination), content);

    const auto seen = examined(again);
    std::ofstream(nativePath(again), std::ios::app) << " and more";
    // The destination is free, so the refusal can only come from the stamp taken before the
    // append.
    EXPECT_EQ(folder->moveOut("tool.exe", seen, dir / "home/docs/other.exe", {}), Change::Changed);
    // moveOut does not make missing folders: the parent must exist, otherwise the move fails and
    // the file stays.
    EXPECT_EQ(folder->moveOut("tool.exe", examined(again), dir / "missing/tool.exe", {}),
              Change::Failed);
    EXPECT_EQ(folder->moveOut("gone.exe", seen, dir / "home/docs/gone.exe", {}), Change::Missing);
    // After three more refusals the held file is still whole, and the listing below shows that
    // none of them left anything at the destination.
    EXPECT_EQ(readFileBytes(again), "another and more");
    EXPECT_THAT(trelin::testing::namesIn(dir / "home/docs"), ElementsAre("tool.exe"));

    if (makeJunction(dir / "linked", dir / "home")) {
        EXPECT_EQ(folder->moveOut("tool.exe", examined(again), dir / "linked/docs/new.exe", {}),
                  Change::Failed)
            << "never through a junction";
        EXPECT_THAT(trelin::testing::namesIn(dir / "home/docs"), ElementsAre("tool.exe"));
    }

    // Under wine the temporary folder lies on drive C and the build machine's /tmp is Z:\tmp.
    const std::string otherFolder = "Z:\\tmp";
    // A condition instead of GTEST_SKIP, so the checks already made still count as a passed test
    // where there is no second drive.
    if (dir.path().starts_with("C:") && fs::is_directory(nativePath(otherFolder))) {
        TempDir elsewhere(otherFolder);
        const std::string across = elsewhere / "tool.exe";
        // Across drives the file also has to arrive with its facts: mode 0644 has a write bit, so
        // no read-only attribute is expected, and the given time must be on the file at the
        // destination.
        EXPECT_EQ(folder->moveOut("tool.exe", examined(again), across,
                                  {0644, 1'400'000'000'000'000'000, {}, {}}),
                  Change::Done);
        EXPECT_EQ(readFileBytes(across), "another and more");
        EXPECT_EQ(attributesOf(across) & FILE_ATTRIBUTE_READONLY, 0u);
        EXPECT_EQ(modifiedNs(across), 1'400'000'000'000'000'000);
        EXPECT_FALSE(pathExists(again));
        EXPECT_THAT(trelin::testing::namesIn(elsewhere.path()), ElementsAre("tool.exe"));
    }
}

TEST_F(Win32FileSystemTest, MakeFoldersMakesOnlyTheMissingOnes) {
    dir.makeFolder("present");
    dir.write("file", "x");
    // The result lists the folders that were made, outermost first, so a caller can tell them from
    // those already present. "present" existed and is left out.
    EXPECT_EQ(files.makeFolders(dir / "present/a/b", 0700),
              (std::vector<std::string>{dir / "present\\a", dir / "present\\a\\b"}));
    EXPECT_TRUE(fs::is_directory(nativePath(dir / "present/a/b")));
    // An empty list means that nothing had to be made, which is a success; failure is nullopt, as
    // for a path that runs through a file.
    EXPECT_EQ(files.makeFolders(dir / "present/a/b", 0700), std::vector<std::string>{});
    EXPECT_EQ(files.makeFolders(dir / "file/x", 0700), std::nullopt);
    EXPECT_FALSE(pathExists(dir / "file/x"));
    if (makeJunction(dir / "junction", dir / "present")) {
        EXPECT_EQ(files.makeFolders(dir / "junction/c", 0700), std::nullopt);
        EXPECT_FALSE(pathExists(dir / "present/c")) << "nothing made through a junction";
    }
}

} // namespace
