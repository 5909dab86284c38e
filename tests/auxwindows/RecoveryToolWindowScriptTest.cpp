// The recovery script that the external tool window runs, on a real FAT image: it clears the
// hidden and system attributes on the FAT volumes mounted for the user and nothing else, and
// tells what it did in a notification and in a log in the home folder.

#include "RecoveryScriptKit.h"
#include "platform/linux/LinuxFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

namespace trelin::auxwindows {
namespace {

using namespace testing;

// The volume as a virus left it, and which entries the script must make visible. The folders
// Windows keeps hidden for itself stay hidden; a name that looks like an option is no option.
struct Fixture {
    FatEntry entry;
    // False covers two situations: an entry that has neither H nor S to begin with, such as
    // SHOWN.TXT, and one that has them but must keep them, such as $RECYCLE.BIN. The flag decides
    // both the attributes expected afterwards and whether the log must name the entry.
    bool madeVisible;
};
const std::vector<Fixture> Entries = {
    {{"DATA", true, "+h +s"}, true},
    {{"DATA/REPORT.DOC", false, "+h"}, true},
    {{"DATA/NOTES.TXT", false, "+r"}, false},
    {{"PHOTO.JPG", false, "+s +r"}, true},
    {{"SHOWN.TXT", false, ""}, false},
    {{"Tugas Kuliah", true, "+h"}, true},
    {{"Tugas Kuliah/bab 1.doc", false, "+s"}, true},
    {{"-hs", false, "+h"}, true},
    {{"System Volume Information", true, "+h +s"}, false},
    {{"System Volume Information/IndexerVolumeGuid", false, "+h +s"}, false},
    {{"$RECYCLE.BIN", true, "+h +s"}, false},
};
// Counted by hand from the entries marked true, so it has to change together with the table. It
// also appears as the number in the notification the script must send.
constexpr int MadeVisibleCount = 6;

std::vector<FatEntry> entries() {
    std::vector<FatEntry> result;
    for (const auto& fixture : Entries) {
        result.push_back(fixture.entry);
    }
    return result;
}

// Works on its own copy of the letters and keeps the order of the rest: "ASR" becomes "AR", and
// "SH" becomes an empty string.
std::string withoutHiddenAndSystem(std::string letters) {
    std::erase_if(letters, [](char c) { return c == 'H' || c == 'S'; });
    return letters;
}

std::string shippedScript() {
    return platform::LinuxFileSystem().programFolder() + "/FileRecover.sh";
}

std::string userId() {
    return std::to_string(::getuid());
}

// Lines of a mount table that are no FAT volume of anybody's.
std::string otherMounts() {
    // Each line ends in a newline, so that tableFor can append the volume's own line directly
    // behind them.
    return "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
           "/dev/sda2 / ext4 rw,relatime 0 0\n"
           "tmpfs /run tmpfs rw,nosuid,nodev,mode=755 0 0\n";
}

class RecoveryScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // Skipping here returns from SetUp and keeps GoogleTest from running the test body, so no
        // test ever meets an empty volume.
        const auto found = fatAccess(why);
        if (!found) {
            GTEST_SKIP() << "no FAT image can be made on this machine: " << why;
        }
        access = *found;
        RecordProperty("fat_access", nameOf(access));
        std::cout << "[ reaching the FAT image by " << nameOf(access) << " ]\n";
        volume.emplace(folder, access, entries());
        before = volume->attributes();
        // The later checks read this map with operator[], which would quietly add a missing path
        // with no letters. The count is checked first, so that an entry lost while the image was
        // made stops the test here.
        ASSERT_EQ(before.size(), Entries.size()) << "the image lacks entries";
    }

    std::string tableFor(const std::string& type, const std::string& options) const {
        return otherMounts() + mountLine("/dev/sdb1", volume->root(), type, options);
    }

    // Compares every entry with the snapshot in `before`, also those that must stay as they were,
    // so a wrongly cleared R or a touched system folder shows up too. Then it checks that the log
    // names exactly the entries that were changed.
    void expectMadeVisible() {
        const AttributeMap after = volume->attributes();
        for (const auto& fixture : Entries) {
            const std::string& path = fixture.entry.path;
            const std::string expected =
                fixture.madeVisible ? withoutHiddenAndSystem(before[path]) : before[path];
            EXPECT_EQ(after.at(path), expected) << path;
        }
        const std::string log = volume->logText();
        int shown = 0;
        for (const auto& fixture : Entries) {
            const std::string line = "  Ditampilkan: " + volume->root() + "/" + fixture.entry.path;
            // The newline ends the path. Without it the line for DATA would also be found inside
            // the one for DATA/REPORT.DOC.
            const bool logged = log.find(line + "\n") != std::string::npos;
            EXPECT_EQ(logged, fixture.madeVisible) << fixture.entry.path << "\n" << log;
            shown += logged ? 1 : 0;
        }
        EXPECT_EQ(shown, MadeVisibleCount);
    }

    void expectUntouched() { EXPECT_EQ(volume->attributes(), before); }

    // Gives the body of the newest notification and checks its title on the way. With none
    // recorded it returns a text that matches no expected body, so the comparison fails readably
    // instead of reading past an empty list.
    std::string lastNotification() const {
        const auto shown = volume->notifications();
        if (shown.empty()) {
            return "(none)";
        }
        EXPECT_EQ(shown.back().first, "Trelin Antivirus");
        return shown.back().second;
    }

    // Declared before the volume, which keeps a reference to it and therefore has to be destroyed
    // first.
    trelin::testing::TempDir folder;
    FatAccess access = FatAccess::Mtools;
    std::optional<FatVolume> volume;
    // What the image held before the run under test. A test that runs the script twice takes it
    // again in between.
    AttributeMap before;
};

// Checks the image itself, so that the other tests cannot pass merely because nothing was hidden.
// The A on the files comes from writing them, not from the table: SHOWN.TXT has no changes and
// still shows it, while the folder DATA does not.
TEST_F(RecoveryScriptTest, TheFixtureHidesWhatItSays) {
    EXPECT_EQ(before["DATA"], "SH");
    EXPECT_EQ(before["DATA/REPORT.DOC"], "AH");
    EXPECT_EQ(before["PHOTO.JPG"], "ASR");
    EXPECT_EQ(before["SHOWN.TXT"], "A");
}

struct MountCase {
    const char* name;
    const char* type;
    std::string options; // "UID" stands for the user's id, "OTHER" for another one
    bool forTheUser;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the bytes of the
// struct.
void PrintTo(const MountCase& c, std::ostream* out) {
    *out << c.name;
}

class RecoveryScriptMountTest : public RecoveryScriptTest,
                                public ::testing::WithParamInterface<MountCase> {};

TEST_P(RecoveryScriptMountTest, WorksOnTheFatVolumesMountedForTheUserOnly) {
    std::string options = GetParam().options;
    // The search minds upper and lower case, so in "uid=UID" it finds the placeholder and not the
    // option's name. For user 1000, "uid=OTHER" becomes "uid=1001".
    if (const auto at = options.find("OTHER"); at != std::string::npos) {
        options.replace(at, 5, std::to_string(::getuid() + 1));
    }
    if (const auto at = options.find("UID"); at != std::string::npos) {
        options.replace(at, 3, userId());
    }

    const ScriptRun run =
        volume->runScript(shippedScript(), tableFor(GetParam().type, options), {});
    ASSERT_TRUE(run.finished) << run.errors.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Started with no terminal, it writes nothing there.
    EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();

    if (GetParam().forTheUser) {
        expectMadeVisible();
        EXPECT_EQ(lastNotification(), std::to_string(MadeVisibleCount) +
                                          " file/folder yang disembunyikan ditampilkan kembali. "
                                          "Rincian: " +
                                          volume->home() + "/Trelin-FileRecover.log");
    } else {
        expectUntouched();
        // A search from the back limited to position 0 can match only at the start, so this asks
        // whether the text begins with the phrase.
        EXPECT_EQ(lastNotification().rfind("Tidak ada drive FAT yang terpasang", 0), 0u)
            << lastNotification();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, RecoveryScriptMountTest,
    ::testing::Values(
        MountCase{"UsersFatVolume", "vfat",
                  "rw,nosuid,nodev,relatime,uid=UID,gid=0,fmask=0022,shortname=mixed", true},
        MountCase{"UsersMsdosVolume", "msdos", "rw,uid=UID", true},
        MountCase{"AnotherUsersFatVolume", "vfat", "rw,uid=OTHER,gid=0", false},
        MountCase{"FatVolumeOfTheSystem", "vfat", "rw,relatime,fmask=0077,dmask=0077", false},
        MountCase{"UsersVolumeThatIsNotFat", "ext4", "rw,uid=UID", false}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(RecoveryScriptTest, ASecondRunFindsNothingLeftToShow) {
    const std::string table = tableFor("vfat", "rw,uid=" + userId());
    ASSERT_EQ(volume->runScript(shippedScript(), table, {}).exitCode, 0);
    // Taken again after the first run, since the second is measured against the cleaned volume.
    // The folders Windows hides for itself still carry H and S here, and must not count as
    // something left to show.
    before = volume->attributes();

    const ScriptRun again = volume->runScript(shippedScript(), table, {});
    EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
    expectUntouched();
    EXPECT_EQ(lastNotification().rfind("Tidak ada file atau folder tersembunyi di drive FAT", 0),
              0u)
        << lastNotification();
}

TEST_F(RecoveryScriptTest, WorksOnAMountPointItIsGivenWhenItIsAFatVolume) {
    // The options name no uid, so without an argument this volume would be passed over, as in the
    // case FatVolumeOfTheSystem. The slash at the end is missing from the mount table's line, and
    // the script must match the two all the same.
    const ScriptRun run = volume->runScript(shippedScript(), tableFor("vfat", "rw,relatime"),
                                            {QString::fromStdString(volume->root() + "/")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    expectMadeVisible();
}

TEST_F(RecoveryScriptTest, RefusesAGivenFolderThatIsNoFatVolume) {
    const std::string elsewhere = folder.makeFolder("elsewhere");
    // The table does list a FAT volume of this user. It must stay untouched, because a given
    // folder replaces the search for volumes and does not add to it.
    const ScriptRun run = volume->runScript(shippedScript(), tableFor("vfat", "rw,uid=" + userId()),
                                            {QString::fromStdString(elsewhere)});
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    expectUntouched();
    EXPECT_NE(volume->logText().find("Bukan drive FAT yang terpasang: " + elsewhere),
              std::string::npos)
        << volume->logText();
}

TEST_F(RecoveryScriptTest, WithoutFatattrItChangesNothingAndSaysWhatIsMissing) {
    const ScriptRun run = volume->runScript(shippedScript(), tableFor("vfat", "rw,uid=" + userId()),
                                            {}, FatVolume::ScriptTools::WithoutFatattr);
    // A different code from the 1 for a folder that is no FAT volume, so the two failures can be
    // told apart.
    EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
    expectUntouched();
    EXPECT_EQ(lastNotification(),
              "Program fatattr tidak ditemukan, tidak ada yang diubah. Pasang paket fatattr.");
    EXPECT_NE(volume->logText().find("Program fatattr tidak ditemukan"), std::string::npos);
}

} // namespace
} // namespace trelin::auxwindows
