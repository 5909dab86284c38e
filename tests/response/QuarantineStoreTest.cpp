// The quarantine with its records: files taken, listed, restored and deleted for good, on real
// temporary trees.

#include "response/QuarantineStore.h"

#include "support/FaultyFileSystem.h"
#include "support/Joined.h"
#include "support/ScannedRow.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using trelin::response::QuarantineEntry;
using trelin::response::QuarantineOutcome;
using trelin::response::QuarantineProblem;
using trelin::response::QuarantineStore;
using trelin::response::RecordLineProblem;
using Outcome = trelin::response::QuarantineOutcome::Kind;
using trelin::testing::fileMode;
using trelin::testing::pathExists;
using trelin::testing::readFileBytes;
using trelin::testing::TempDir;

namespace {

using trelin::testing::joined;

constexpr std::int64_t TakenAt = 1'765'721'317; // 2025-12-14T14:08:37Z

// Compares the device numbers stat() reports. A path that cannot be looked at gives false, so the
// caller sees "not the same" for a missing folder too.
bool sameFileSystem(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev;
}

// Uses lstat, so a link would give its own time and not that of its target. The cast comes before
// the multiplication so that it is done in 64 bits: 1600000000 s and 123456789 ns give
// 1600000000123456789. A failure gives -1, which matches no time these tests expect.
std::int64_t modifiedNs(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
           status.st_mtim.tv_nsec;
}

// The first entry is the access time, the second the modification time. The odd nanoseconds are
// there so that a store keeping whole seconds only would fail the comparison after a restore.
// ASSERT_EQ needs a void function, and on failure it leaves only this helper: the calling test
// goes on.
void setModified(const std::string& path, std::int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Walks the text one character at a time, taking the length from the lead byte. Lead bytes 80 to
// C1 (stray continuations, overlong pairs) and those above F4 are refused, as is a character cut
// off by the end. For E2 82 AC the length is 3 and both later bytes start with the bits 10, so it
// passes; in "caf\xe9 \xff.exe" the E9 asks for three bytes but a space follows, so it fails.
bool validUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || at + length > text.size()) {
            return false;
        }
        for (std::size_t next = 1; next < length; ++next) {
            if ((static_cast<unsigned char>(text[at + next]) & 0xC0) != 0x80) {
                return false;
            }
        }
        at += length;
    }
    return true;
}

// Gives each test two separate trees: `home` holds the quarantine folder, `tree` the files to be
// taken. All stores a test makes work through the one `files`, where the test sets the steps that
// are to fail and reads which calls were made.
class QuarantineStoreTest : public ::testing::Test {
protected:
    // Only the path is set here; the folder itself does not exist until a test writes into it or a
    // store takes a file.
    QuarantineStoreTest() : folder(home / "Karantina") {}

    // Makes a new store on each call, so what one call did reaches the next only through the disk,
    // as between two runs of the program. The clock is fixed at TakenAt, which lets the recorded
    // time be compared exactly.
    std::unique_ptr<QuarantineStore> store() {
        return std::make_unique<QuarantineStore>(files, folder, [] { return TakenAt; });
    }

    // A file as a scan leaves it listed: content, mode 0755 and a known modification time.
    std::string infected(const TempDir& where, const std::string& relative,
                         const std::string& content = "infected content\n") {
        const auto path = where.write(relative, content);
        EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
        // Set last, because writing the content would move the modification time again.
        setModified(path, 1'600'000'000);
        return path;
    }

    // Lists through a fresh store, so it shows what is on disk and not what an earlier store
    // remembers. ASSERT cannot be used in a function that returns a value, so a failed listing is
    // reported and an empty vector handed back in its place.
    std::vector<QuarantineEntry> listed() {
        auto entries = store()->entries();
        EXPECT_TRUE(entries.has_value());
        return entries.value_or(std::vector<QuarantineEntry>{});
    }

    // Must stay above `folder`: members are built in the order they are declared, and the
    // constructor makes `folder` from `home`.
    TempDir home;
    TempDir tree;
    std::string folder;
    trelin::testing::FaultyFileSystem files;
};

// Quarantined, then restored: every file comes back with its bytes, its mode and its time, and
// while it is in the quarantine it cannot be run.
TEST_F(QuarantineStoreTest, RoundTripsKeepBytesModeAndTime) {
    struct Case {
        const char* label;
        std::string relative;
        std::function<void(const std::string& original)> meanwhile; // before the restore
        std::string restoredAs; // relative to the tree; "" for the original path
    };
    // 255 bytes is the longest name common Linux file systems allow. With "_vir" added it would be
    // 259, so the quarantine name has to be shortened while the record keeps the full original
    // path.
    const std::string longName(255, 'n');
    std::string multiByte;
    // 83 signs of three bytes are 249, and ".exe" makes 253. "_vir" would bring it to 257, two too
    // many, and a cut made by counting bytes alone could end inside a euro sign.
    for (int i = 0; i < 83; ++i) {
        multiByte += "\xe2\x82\xac"; // the euro sign, three bytes: 253 with ".exe"
    }
    multiByte += ".exe";
    const Case cases[] = {
        {"Plain", "a/virus.exe", {}, ""},
        {"NotUtf8", "a/caf\xe9 \xff.exe", {}, ""},
        {"DotFile", "a/.hidden", {}, ""},
        {"LongestName", "a/" + longName, {}, ""},
        {"PathTaken", "b/virus.exe",
         [](const std::string& original) { std::ofstream(original) << "a new file in its place"; },
         "b/virus.exe.dipulihkan"},
        {"FolderGone", "c/d/virus.exe", [this](const std::string&) { fs::remove_all(tree / "c"); },
         ""},
        {"LongMultiByteName", "e/" + multiByte, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto original = infected(tree, c.relative);
        // 17 is the length in bytes of "infected content\n", the default content of infected().
        const auto row = trelin::testing::scannedRow("EICAR-Test-File", original, 17);
        // This store stays alive while listed() and the restore below use stores of their own, so
        // nothing it holds between calls may block them.
        auto quarantine = store();
        ASSERT_EQ(quarantine->add(row), trelin::platform::Change::Done);
        EXPECT_FALSE(pathExists(original));

        const auto entries = listed();
        ASSERT_EQ(entries.size(), 1u);
        const auto& record = entries[0].record;
        EXPECT_TRUE(entries[0].originKnown);
        EXPECT_EQ(record.originalPath, original);
        EXPECT_TRUE(record.name.ends_with("_vir"));
        EXPECT_LE(record.name.size(), 255u);
        // Reads as "if the original name was UTF-8, the quarantine name is too". The NotUtf8 case
        // is let through, since its bytes were not valid to begin with.
        EXPECT_TRUE(validUtf8(record.name) || !validUtf8(c.relative)) << record.name;
        EXPECT_EQ(record.virusName, "EICAR-Test-File");
        EXPECT_EQ(record.size, 17u);
        EXPECT_EQ(record.mode, 0755u);
        EXPECT_EQ(record.quarantined, TakenAt);
        // The file itself loses its execute bits while the record keeps 0755; the restore can get
        // the mode only from the record.
        EXPECT_EQ(fileMode(folder + "/" + record.name), 0600u) << "never runnable";

        // An empty std::function tests as false, so the cases with {} go straight to the restore.
        if (c.meanwhile) {
            c.meanwhile(original);
        }
        const auto result = store()->restore(record.name);
        const auto back = c.restoredAs.empty() ? original : tree / c.restoredAs;
        // When the original path is taken, the file goes beside it under another name. `target`
        // still tells where it belonged and `destination` where it really went; the two differ
        // only in the PathTaken case.
        EXPECT_EQ(result.kind, c.restoredAs.empty() ? Outcome::Restored : Outcome::RestoredBeside);
        EXPECT_EQ(result.name, record.name);
        EXPECT_EQ(result.target, original);
        EXPECT_EQ(result.destination, back);
        EXPECT_EQ(readFileBytes(back), "infected content\n");
        EXPECT_EQ(fileMode(back), 0755u);
        EXPECT_EQ(modifiedNs(back), 1'600'000'000'123'456'789);
        EXPECT_TRUE(listed().empty());
        // Clears the tree but makes its root again, as the next case writes below it. The
        // quarantine needs no clearing: the listing just checked is empty, which is also what lets
        // each case expect exactly one entry.
        fs::remove_all(tree.path());
        fs::create_directories(tree.path());
    }
}

TEST_F(QuarantineStoreTest, AsRootAFileGoesBackToItsOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    const auto original = infected(tree, "theirs.exe");
    // An owner other than the user running the test, so that a file merely created again by root
    // would be told apart from one given back.
    ASSERT_EQ(::chown(original.c_str(), 65534, 65534), 0);
    ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", original, 17)),
              trelin::platform::Change::Done);
    const auto entries = listed();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].record.owner, 65534u);
    struct stat held {};
    ASSERT_EQ(::stat((folder + "/theirs.exe_vir").c_str(), &held), 0);
    EXPECT_EQ(held.st_mode & 07777, 0600u);

    ASSERT_TRUE(store()->restore("theirs.exe_vir").done());
    struct stat back {};
    ASSERT_EQ(::stat(original.c_str(), &back), 0);
    EXPECT_EQ(back.st_uid, 65534u);
    EXPECT_EQ(back.st_gid, 65534u);
    EXPECT_EQ(back.st_mode & 07777, 0755u);
}

// Both "gone" and "gone/deeper" are missing at the restore. The result names the topmost folder
// made, not the last, so the user learns where the new part of the path begins. It is made 0700,
// open to its owner only.
TEST_F(QuarantineStoreTest, AFolderGoneIsMadeAgainAndTheResultSaysSo) {
    const auto original = infected(tree, "gone/deeper/virus.exe");
    ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", original, 17)),
              trelin::platform::Change::Done);
    fs::remove_all(tree / "gone");
    const auto result = store()->restore(listed().at(0).record.name);
    EXPECT_EQ(result.kind, Outcome::Restored);
    EXPECT_EQ(result.destination, original);
    EXPECT_EQ(result.folder, tree / "gone") << "the first folder made again";
    EXPECT_EQ(fileMode(tree / "gone"), 0700u);
}

// A folder that cannot be made (a file stands where one of them should be) leaves the file in
// the quarantine, and the result names that folder.
TEST_F(QuarantineStoreTest, AFolderThatCannotBeMadeKeepsTheFileQuarantined) {
    const auto original = infected(tree, "virus.exe");
    ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", original, 17)),
              trelin::platform::Change::Done);
    // A regular file cannot hold a folder, so making "taken/inside" fails for every user, root
    // included; a folder without write permission would not stop root.
    const auto blocking = tree.write("taken", "a file, not a folder");
    const auto result = store()->restore("virus.exe_vir", blocking + "/inside");
    EXPECT_EQ(result.kind, Outcome::FolderNotMade);
    EXPECT_EQ(result.folder, blocking + "/inside");
    EXPECT_EQ(readFileBytes(blocking), "a file, not a folder");
    EXPECT_EQ(listed().size(), 1u) << "still quarantined, still recorded";
}

TEST_F(QuarantineStoreTest, SameNamesGetFreeNamesAndEachGoesBackToItsOwnPlace) {
    std::vector<std::string> originals;
    for (const char* where : {"x/setup.exe", "y/setup.exe", "z/setup.exe"}) {
        originals.push_back(infected(tree, where, std::string("from ") + where));
        ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", originals.back(), 1)),
                  trelin::platform::Change::Done);
    }
    const auto entries = listed();
    ASSERT_EQ(entries.size(), 3u);
    // The listing is sorted by name, not by the order of taking: "." comes before "_" in ASCII, so
    // ".1_vir" and ".2_vir" precede the plain "setup.exe_vir".
    EXPECT_EQ(entries[0].record.name, "setup.exe.1_vir");
    EXPECT_EQ(entries[1].record.name, "setup.exe.2_vir");
    EXPECT_EQ(entries[2].record.name, "setup.exe_vir");
    for (const auto& entry : entries) {
        EXPECT_EQ(store()->restore(entry.record.name).kind, Outcome::Restored);
    }
    // The content names the folder each file came from, so a mix-up between the three equal names
    // would show here even though every restore reported success.
    EXPECT_EQ(readFileBytes(originals[0]), "from x/setup.exe");
    EXPECT_EQ(readFileBytes(originals[2]), "from z/setup.exe");
}

TEST_F(QuarantineStoreTest, AFileWithoutARecordIsListedAndRestoredOnlyWhereTheUserSays) {
    // Written straight into the folder, past the store, so no record exists for it.
    home.write("Karantina/old.exe_vir", "from an earlier version");
    const auto entries = listed();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].originKnown);
    EXPECT_EQ(entries[0].record.name, "old.exe_vir");

    const auto nowhere = store()->restore("old.exe_vir");
    EXPECT_EQ(nowhere.kind, Outcome::OriginUnknown);
    EXPECT_EQ(nowhere.name, "old.exe_vir");
    // With a folder given, the missing origin no longer matters: the name comes from the
    // quarantine name without its "_vir".
    const auto result = store()->restore("old.exe_vir", tree.path());
    EXPECT_EQ(result.kind, Outcome::Restored);
    EXPECT_EQ(result.destination, tree / "old.exe");
    EXPECT_EQ(readFileBytes(tree / "old.exe"), "from an earlier version");
}

// Reading the quarantine writes nothing: a record whose file is gone (a restore that ended
// before its record went) is dropped by the next change, and nothing else is.
TEST_F(QuarantineStoreTest, OnlyAChangeDropsARecordAndOnlyOneWhoseFileIsGone) {
    const auto first = infected(tree, "virus.exe");
    const auto second = infected(tree, "kept.exe");
    for (const auto& path : {first, second}) {
        ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", path, 17)),
                  trelin::platform::Change::Done);
    }
    const auto recordFile = folder + "/Catatan-Karantina.txt";
    // Removed behind the store's back, which leaves its record pointing at nothing. The listing
    // below must hide that record without touching the record file.
    fs::remove(folder + "/virus.exe_vir");
    const auto before = readFileBytes(recordFile);
    const auto entries = listed();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].record.name, "kept.exe_vir");
    EXPECT_EQ(readFileBytes(recordFile), before) << "a reading never writes";

    // A record whose file cannot be looked at is no proof that it is gone.
    const auto third = infected(tree, "new.exe");
    // The next change, here an unrelated file being taken, rewrites the records and drops the
    // stale one on the way.
    ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", third, 17)),
              trelin::platform::Change::Done);
    const auto after = readFileBytes(recordFile);
    EXPECT_EQ(after.find("virus.exe_vir"), std::string::npos) << after;
    EXPECT_NE(after.find("kept.exe_vir"), std::string::npos) << after;
    EXPECT_NE(after.find("new.exe_vir"), std::string::npos) << after;
}

// Hand edits and lines of other versions: every line the store cannot use stays byte for byte
// through every change and is reported with its number; a record that names something other
// than a quarantined file, or a place relative to the current folder, is never acted on.
TEST_F(QuarantineStoreTest, LinesItCannotUseAreKeptByteForByteAndNeverActedOn) {
    const auto original = infected(tree, "good.exe");
    ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", original, 17)),
              trelin::platform::Change::Done);
    const auto recordFile = folder + "/Catatan-Karantina.txt";
    // The header "# trelin-karantina 1\n" is 21 bytes, so this keeps the record of good.exe with
    // its line end.
    const auto good = readFileBytes(recordFile).substr(21);
    home.write("Karantina/relative.exe_vir", "relative");
    home.write("Karantina/crlf.exe_vir", "crlf");
    // The eight fields after name and original path: virus name, size, checksum, mode in octal,
    // owner, group, modification time in nanoseconds and time of quarantine. With the two in front
    // that makes the ten a record line must have.
    const std::string fields = "\tV\t8\t0\t755\t0\t0\t1600000000000000000\t2025-12-14T14:08:37Z";
    const std::string odd[] = {
        "crlf.exe_vir\t" + (tree / "crlf.exe") + fields + "\r",                    // usable
        "x.exe_vir\t" + (tree / "x.exe") + fields + "\tan eleventh field",         // line 4
        "y.exe_vir\t/y.exe\tV\t1\t0\t644\t4294967296\t0\t0\t2025-12-14T14:08:37Z", // 5
        "relative.exe_vir\tsub/relative.exe" + fields,                             // 6
        "Catatan-Karantina.txt\t" + (tree / "notes.txt") + fields,                 // 7
        "Catatan-Karantina.kunci\t" + (tree / "lock.txt") + fields,                // 8
        "good.exe_vir\t" + (tree / "twice.exe") + fields,                          // 9
    };
    std::string text = "# trelin-karantina 1\n" + good;
    for (const auto& line : odd) {
        text.append(line).push_back('\n');
    }
    std::ofstream(recordFile, std::ios::binary | std::ios::trunc) << text;

    auto quarantine = store();
    const auto entries = quarantine->entries();
    ASSERT_TRUE(entries.has_value());
    using Problem = RecordLineProblem::Kind;
    // Each problem holds the line number, the kind, the value objected to and, for a name recorded
    // twice, the line of the first record. An unreadable line has no value to show, so its text
    // stays empty.
    EXPECT_EQ(quarantine->recordProblems(),
              (std::vector<RecordLineProblem>{
                  {4, Problem::Unreadable, "", 0},
                  {5, Problem::Unreadable, "", 0},
                  {6, Problem::OriginNotFullPath, "sub/relative.exe", 0},
                  {7, Problem::NotQuarantineName, "Catatan-Karantina.txt", 0},
                  {8, Problem::NotQuarantineName, "Catatan-Karantina.kunci", 0},
                  {9, Problem::NameRecordedTwice, "good.exe_vir", 2},
              }));
    // Only files present in the folder are listed. relative.exe_vir is among them although its
    // record is refused, because the file is there; it then counts as one of unknown origin. For
    // good.exe_vir the first record wins, so its origin is not "twice.exe".
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].record.name, "crlf.exe_vir");
    EXPECT_TRUE((*entries)[0].originKnown);
    EXPECT_EQ((*entries)[1].record.originalPath, original);
    EXPECT_EQ((*entries)[2].record.name, "relative.exe_vir");
    EXPECT_FALSE((*entries)[2].originKnown) << "a relative origin is not trusted";

    // Both names have a record line and a folder is given, yet they are refused: moving out or
    // deleting the record file or the lock file would break the quarantine itself.
    for (const char* name : {"Catatan-Karantina.txt", "Catatan-Karantina.kunci"}) {
        EXPECT_EQ(quarantine->restore(name, tree.path()).kind, Outcome::NotQuarantined) << name;
        EXPECT_EQ(quarantine->purge(name).kind, Outcome::NotQuarantined) << name;
    }
    EXPECT_EQ(quarantine->restore("relative.exe_vir").kind, Outcome::OriginUnknown);
    EXPECT_FALSE(pathExists(tree / "notes.txt"));
    EXPECT_EQ(readFileBytes(recordFile), text);

    // Changes keep every other line where it was, byte for byte.
    const auto added = infected(tree, "added.exe");
    ASSERT_EQ(quarantine->add(trelin::testing::scannedRow("V", added, 17)),
              trelin::platform::Change::Done);
    const auto withAdded = readFileBytes(recordFile);
    // A new record goes to the end, so the whole former text, odd lines included, must still be
    // the beginning of the file.
    EXPECT_TRUE(withAdded.starts_with(text)) << withAdded;
    ASSERT_TRUE(quarantine->restore("good.exe_vir").done());
    ASSERT_TRUE(quarantine->restore("crlf.exe_vir").done());
    // The second record of good.exe_vir goes with its file too: it names a file that is gone.
    std::string expected = "# trelin-karantina 1\n";
    // Runs over odd[1] to odd[5]. odd[0] went with the restored crlf.exe, and odd[6] is the second
    // record of good.exe_vir. The good line itself is missing from the expected text as well.
    for (std::size_t at = 1; at + 1 < std::size(odd); ++at) {
        expected.append(odd[at]).push_back('\n');
    }
    // The part behind the old text is the record of added.exe, which is still quarantined.
    expected += withAdded.substr(text.size());
    EXPECT_EQ(readFileBytes(recordFile), expected);
    EXPECT_EQ(readFileBytes(tree / "crlf.exe"), "crlf");
    EXPECT_EQ(fileMode(tree / "crlf.exe"), 0755u);
}

// --ke (or the window's folder) for a file of known origin puts it there under its original
// name, with its recorded facts; it is never silently ignored.
TEST_F(QuarantineStoreTest, AFolderGivenForAFileOfKnownOriginIsWhereItGoes) {
    const auto original = infected(tree, "a/virus.exe");
    ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", original, 17)),
              trelin::platform::Change::Done);
    const auto elsewhere = tree.makeFolder("elsewhere");
    const auto result = store()->restore("virus.exe_vir", elsewhere);
    EXPECT_EQ(result.kind, Outcome::Restored);
    EXPECT_EQ(result.destination, elsewhere + "/virus.exe");
    // The folder given replaces the original place; the file must not turn up in both.
    EXPECT_FALSE(pathExists(original));
    EXPECT_EQ(readFileBytes(elsewhere + "/virus.exe"), "infected content\n");
    EXPECT_EQ(fileMode(elsewhere + "/virus.exe"), 0755u);
    EXPECT_EQ(modifiedNs(elsewhere + "/virus.exe"), 1'600'000'000'123'456'789);
}

TEST_F(QuarantineStoreTest, PurgeDeletesExactlyTheNamedFileAndItsRecord) {
    const auto first = infected(tree, "a.exe");
    const auto second = infected(tree, "b.exe");
    for (const auto& path : {first, second}) {
        ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", path, 17)),
                  trelin::platform::Change::Done);
    }
    const auto result = store()->purge("a.exe_vir");
    EXPECT_EQ(result.kind, Outcome::Purged);
    EXPECT_EQ(result.name, "a.exe_vir");
    EXPECT_FALSE(pathExists(folder + "/a.exe_vir"));
    const auto entries = listed();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].record.name, "b.exe_vir");
    // A second purge finds neither file nor record, and says so rather than reporting success
    // again.
    EXPECT_EQ(store()->purge("a.exe_vir").kind, Outcome::NotQuarantined);
}

// A failure at any step leaves each file whole in exactly one place, with a record exactly when
// it is in the quarantine.
TEST_F(QuarantineStoreTest, AFailedStepLeavesTheFileInOnePlaceAndTheRecordsTrue) {
    const auto original = infected(tree, "virus.exe");
    // Moves in are made to fail by the original path, moves out and removals by the name in the
    // quarantine.
    files.failMove.insert(original);
    EXPECT_EQ(store()->add(trelin::testing::scannedRow("V", original, 17)),
              trelin::platform::Change::Failed);
    EXPECT_EQ(readFileBytes(original), "infected content\n");
    EXPECT_TRUE(listed().empty());

    // `files` is shared by all stores, so a fault stays until it is cleared and would otherwise
    // hit the next add as well.
    files.failMove.clear();
    ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", original, 17)),
              trelin::platform::Change::Done);
    files.failMoveOut.insert("virus.exe_vir");
    const auto notRestored = store()->restore("virus.exe_vir");
    EXPECT_EQ(notRestored.kind, Outcome::NotRestored);
    EXPECT_EQ(notRestored.target, original);
    EXPECT_FALSE(pathExists(original));
    ASSERT_EQ(listed().size(), 1u) << "still quarantined, still recorded";

    files.failRemove.insert("virus.exe_vir");
    EXPECT_EQ(store()->purge("virus.exe_vir").kind, Outcome::NotPurged);
    EXPECT_EQ(listed().size(), 1u);

    // Without its record written, nothing is moved in.
    files.failMoveOut.clear();
    files.failRemove.clear();
    // Brings the file back to its original path, so that the last step starts with nothing
    // quarantined and can tell that the file was never moved.
    ASSERT_TRUE(store()->restore("virus.exe_vir").done());
    // The record is written before the file is moved. If the record file cannot be replaced, the
    // add has to stop there, or a file would sit in the quarantine with no trace of its origin.
    files.failReplace.insert("Catatan-Karantina.txt");
    EXPECT_EQ(store()->add(trelin::testing::scannedRow("V", original, 17)),
              trelin::platform::Change::Failed);
    EXPECT_EQ(readFileBytes(original), "infected content\n");
}

TEST_F(QuarantineStoreTest, AcrossFileSystemsTheFileIsCopiedOnceWhateverNamesAreTaken) {
    if (!fs::is_directory("/dev/shm") || sameFileSystem("/dev/shm", home.path())) {
        GTEST_SKIP() << "/dev/shm is not a separate file system here";
    }
    TempDir stick("/dev/shm");
    // Takes setup.exe_vir and setup.exe.1_vir to setup.exe.4_vir, which leaves setup.exe.5_vir as
    // the first free name.
    for (int i = 0; i < 5; ++i) {
        home.write(joined("Karantina/setup.exe",
                          i == 0 ? std::string() : joined(".", std::to_string(i)), "_vir"),
                   "taken");
    }
    const auto original = infected(stick, "setup.exe");
    ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", original, 17)),
              trelin::platform::Change::Done);
    // Across file systems a move means copying the whole file, so the free name has to be found
    // without starting the copy anew for each of the five taken names.
    EXPECT_EQ(files.moveHereCalls, 1);
    EXPECT_EQ(readFileBytes(folder + "/setup.exe.5_vir"), "infected content\n");
    ASSERT_EQ(store()->restore("setup.exe.5_vir").kind, Outcome::Restored);
    EXPECT_EQ(readFileBytes(original), "infected content\n");
    EXPECT_EQ(fileMode(original), 0755u);
    // A copy is a new file with a new time; the recorded one has to be set on it explicitly, down
    // to the nanoseconds.
    EXPECT_EQ(modifiedNs(original), 1'600'000'000'123'456'789) << "copied both ways";
}

// The record's checksum is the one the scan read: the path is never opened again, since another
// user may have swapped one of its folders for a link to a file of root's since.
TEST_F(QuarantineStoreTest, TheRecordTakesTheScansChecksumAndNeverOpensThePath) {
    const auto original = infected(tree, "virus.exe");
    auto row = trelin::testing::scannedRow("V", original, 17);
    // The checksum is given as a number here and is recorded as text in upper-case hexadecimal.
    row.crc = 0x6851CF3C;
    ASSERT_EQ(store()->add(row), trelin::platform::Change::Done);
    EXPECT_EQ(files.openedFiles, std::vector<std::string>{});
    EXPECT_EQ(listed().at(0).record.checksum, "6851CF3C");

    // A row of a file the scan did not read has no checksum to record.
    const auto unread = infected(tree, "unread.exe");
    ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", unread, 17)),
              trelin::platform::Change::Done);
    EXPECT_EQ(files.openedFiles, std::vector<std::string>{});
    const auto entries = listed();
    ASSERT_EQ(entries.size(), 2u);
    // Sorted by name, "unread" comes before "virus", although it was taken second. Its empty
    // checksum means "not known", which differs from a checksum of 0.
    EXPECT_EQ(entries[0].record.name, "unread.exe_vir");
    EXPECT_EQ(entries[0].record.checksum, "");
    EXPECT_EQ(entries[1].record.checksum, "6851CF3C");
}

// Without the quarantine's lock nothing changes, and the user is told why.
TEST_F(QuarantineStoreTest, WithoutTheLockNothingIsTakenRestoredOrDeleted) {
    const auto original = infected(tree, "virus.exe");
    ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", original, 17)),
              trelin::platform::Change::Done);
    const auto other = infected(tree, "other.exe");
    // Read before the lock is made to fail, to compare at the end: not even a rewrite with other
    // content may have happened.
    const auto records = readFileBytes(folder + "/Catatan-Karantina.txt");
    files.failLock = true;
    // One store is kept for the whole test because problem() is asked of the same store whose add
    // failed.
    auto quarantine = store();
    EXPECT_EQ(quarantine->add(trelin::testing::scannedRow("V", other, 17)),
              trelin::platform::Change::Failed);
    const QuarantineProblem unlocked{QuarantineProblem::Kind::FolderNotLocked, folder};
    EXPECT_EQ(quarantine->problem(), unlocked);
    EXPECT_TRUE(pathExists(other));
    // Both calls are made while the list is built, restore first, and the loop only checks their
    // results. Each result brings the problem with it, so a caller need not ask the store.
    for (const auto& result :
         {quarantine->restore("virus.exe_vir"), quarantine->purge("virus.exe_vir")}) {
        EXPECT_EQ(result.kind, Outcome::Unavailable);
        EXPECT_EQ(result.problem, unlocked);
    }
    EXPECT_TRUE(pathExists(folder + "/virus.exe_vir"));
    EXPECT_EQ(readFileBytes(folder + "/Catatan-Karantina.txt"), records);
}

// A file with a second name is copied into the quarantine, so the other name keeps its file;
// the copy carries the recorded modification time back.
TEST_F(QuarantineStoreTest, AFileWithASecondNameIsCopiedAndComesBackWithItsTime) {
    const auto original = infected(tree, "linked.exe");
    const auto other = tree / "other-name.exe";
    // Now two names share one file. A plain rename would move only this name, and making the
    // quarantined file 0600 would then change the mode seen through the other name too; the 0755
    // checked below shows that the two were separated.
    ASSERT_EQ(::link(original.c_str(), other.c_str()), 0);
    ASSERT_EQ(store()->add(trelin::testing::scannedRow("V", original, 17)),
              trelin::platform::Change::Done);
    EXPECT_EQ(fileMode(other), 0755u) << "the other name keeps its file";
    ASSERT_EQ(store()->restore("linked.exe_vir").kind, Outcome::Restored);
    EXPECT_EQ(readFileBytes(original), "infected content\n");
    EXPECT_EQ(fileMode(original), 0755u);
    EXPECT_EQ(modifiedNs(original), 1'600'000'000'123'456'789);
}

// A name of multi-byte characters longer than a name may be (as a file system that counts
// characters rather than bytes holds) gets a quarantine name that fits and is still UTF-8.
TEST(QuarantineName, AnOverlongNameIsCutAtACharacterAndStillEndsInVir) {
    // 85 signs of three bytes are 255, and ".exe" makes 259, which is too long even before "_vir"
    // is added.
    std::string euros;
    for (int i = 0; i < 85; ++i) {
        euros += "\xe2\x82\xac";
    }
    // The ending grows with the attempt: "_vir" is 4 bytes, ".1_vir" 6 and ".9999_vir" 9. The
    // space left for the name shrinks with it, so the cut falls at a different byte each time.
    for (const unsigned attempt : {0U, 1U, 9999U}) {
        const auto name =
            trelin::response::quarantineName("/media/stick/" + euros + ".exe", attempt);
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), 255u);
        // Cutting back to a whole character gives up at most two bytes of a three-byte sign, so a
        // name far shorter than the limit would mean that more was thrown away than needed.
        EXPECT_GE(name.size(), 250u);
        EXPECT_TRUE(validUtf8(name));
        EXPECT_TRUE(name.ends_with(attempt == 0 ? std::string("_vir")
                                                : joined(".", std::to_string(attempt), "_vir")));
    }
}

} // namespace
