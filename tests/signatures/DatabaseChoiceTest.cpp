// The choice between the shipped database and the one in the user's own signature folder: the
// newer by version serves, the shipped one on a tie, and a user's database or folder that cannot
// be trusted leaves the shipped one in use.

#include "platform/NativeServices.h"
#include "platform/Paths.h"
#include "signatures/DatabaseLocation.h"
#include "signatures/SignatureDatabase.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace trelin::signatures {
namespace {

using testing::TempDir;
using State = UserDatabaseState;

// Each database names the EICAR checksum after itself, so a lookup tells which one serves.
constexpr std::uint32_t Checksum = 0x6851CF3C;
constexpr std::string_view FromShipped = "Dari.Bawaan";
constexpr std::string_view FromUser = "Dari.Pengguna";

std::string database(std::string_view name, std::string_view versionLine) {
    std::string text(versionLine);
    if (!text.empty()) {
        text.append("\r\n");
    }
    return text.append("6851CF3C:").append(name).append("\r\nSelesai:Selesai\r\n");
}

// What stands where the user's signature folder is looked for.
enum class UserFolder {
    None,          // nothing: the folder is not made by the choice either
    Empty,         // a folder without a database
    Database,      // a folder of the user's own holding `userDatabase`
    DatabaseIsDir, // Trelin.db there is a folder
#ifndef _WIN32
    DatabaseIsLink, // Trelin.db there is a link to `userDatabase` elsewhere
    FolderIsLink,   // the folder is a link to a folder holding `userDatabase`
    OpenToOthers,   // a folder of mode 0755 holding `userDatabase`: narrowed to 0700
    OtherOwner,     // a folder of another user holding `userDatabase` (needs root)
#endif
};

struct ChoiceCase {
    const char* label;
    std::optional<std::string> shipped; // nothing: no shipped database
    UserFolder folder;
    std::string userDatabase;
    bool userChosen;
    State state;
};

const std::string V1 = "Versi:2026121901";
const std::string V2 = "Versi:2026121902";

const ChoiceCase choiceCases[] = {
    {"no user folder", database(FromShipped, V1), UserFolder::None, "", false, State::Absent},
    {"an empty user folder", database(FromShipped, V1), UserFolder::Empty, "", false,
     State::Absent},
    {"the user's is newer", database(FromShipped, V1), UserFolder::Database, database(FromUser, V2),
     true, State::InUse},
    {"the user's is newer than a shipped one without a version", database(FromShipped, ""),
     UserFolder::Database, database(FromUser, V1), true, State::InUse},
    {"the user's is older: a package upgrade brought a newer one", database(FromShipped, V2),
     UserFolder::Database, database(FromUser, V1), false, State::NotNewer},
    {"equal versions keep the shipped one", database(FromShipped, V1), UserFolder::Database,
     database(FromUser, V1), false, State::NotNewer},
    {"neither says a version", database(FromShipped, ""), UserFolder::Database,
     database(FromUser, ""), false, State::NotNewer},
    {"the user's has no end line", database(FromShipped, V1), UserFolder::Database,
     V2 + "\r\n6851CF3C:Dari.Pengguna\r\n", false, State::Damaged},
    {"the user's has a malformed version line", database(FromShipped, V1), UserFolder::Database,
     database(FromUser, "Versi:20261219020"), false, State::Damaged},
    {"the user's has two version lines", database(FromShipped, V1), UserFolder::Database,
     V2 + "\r\n" + database(FromUser, V2), false, State::Damaged},
    {"the user's is empty", database(FromShipped, V1), UserFolder::Database, "", false,
     State::Damaged},
    {"the user's is a folder", database(FromShipped, V1), UserFolder::DatabaseIsDir, "", false,
     State::Unusable},
    {"no shipped one, the user's without a version serves", std::nullopt, UserFolder::Database,
     database(FromUser, ""), true, State::InUse},
    {"a damaged shipped one loses to a sound older user's", "6851CF3C:Dari.Bawaan\r\n",
     UserFolder::Database, database(FromUser, V1), true, State::InUse},
    {"no shipped one and a damaged user's: the shipped one is reported", std::nullopt,
     UserFolder::Database, "rusak\r\n", false, State::Damaged},
#ifndef _WIN32
    {"the user's database is a link", database(FromShipped, V1), UserFolder::DatabaseIsLink,
     database(FromUser, V2), false, State::Unusable},
    {"the user's folder is a link", database(FromShipped, V1), UserFolder::FolderIsLink,
     database(FromUser, V2), false, State::Refused},
    {"the user's folder is open to others: narrowed and used", database(FromShipped, V1),
     UserFolder::OpenToOthers, database(FromUser, V2), true, State::InUse},
    {"the user's folder belongs to another user", database(FromShipped, V1), UserFolder::OtherOwner,
     database(FromUser, V2), false, State::Refused},
#endif
};

// Makes what the case puts where the user's folder is looked for, `dir/data/trelin`.
void makeUserFolder(const TempDir& dir, const ChoiceCase& c) {
    namespace fs = std::filesystem;
    switch (c.folder) {
    case UserFolder::None:
        return;
    case UserFolder::Empty:
        dir.makeFolder("data/trelin");
        return;
    case UserFolder::Database:
        dir.write("data/trelin/Trelin.db", c.userDatabase);
        return;
    case UserFolder::DatabaseIsDir:
        dir.makeFolder("data/trelin/Trelin.db");
        return;
#ifndef _WIN32
    case UserFolder::DatabaseIsLink:
        dir.makeFolder("data/trelin");
        fs::create_symlink(dir.write("elsewhere/Trelin.db", c.userDatabase),
                           dir / "data/trelin/Trelin.db");
        return;
    case UserFolder::FolderIsLink:
        dir.write("elsewhere/Trelin.db", c.userDatabase);
        dir.makeFolder("data");
        fs::create_directory_symlink(dir / "elsewhere", dir / "data/trelin");
        return;
    case UserFolder::OpenToOthers:
        dir.write("data/trelin/Trelin.db", c.userDatabase);
        fs::permissions(dir / "data/trelin", fs::perms(0755));
        return;
    case UserFolder::OtherOwner: {
        constexpr uid_t Nobody = 65534;
        dir.write("data/trelin/Trelin.db", c.userDatabase);
        ASSERT_EQ(::chown((dir / "data/trelin").c_str(), Nobody, Nobody), 0);
        return;
    }
#endif
    }
}

TEST(DatabaseChoice, TheNewerServesTheShippedOneOnATieAndAnUntrustedUsersNever) {
    for (const auto& c : choiceCases) {
        SCOPED_TRACE(c.label);
#ifndef _WIN32
        if (c.folder == UserFolder::OtherOwner && ::geteuid() != 0) {
            continue; // another user's folder can be made only by root
        }
#endif
        const TempDir dir;
        const std::string program = dir.makeFolder("program");
        if (c.shipped) {
            dir.write("program/Trelin.db", *c.shipped);
        }
        makeUserFolder(dir, c);
        const std::string userFolder = dir / "data/trelin";
        platform::NativeFileSystem files;

        const auto location = DatabaseLocation::chosen(files, {program}, userFolder);

        EXPECT_EQ(location.userDatabase(), c.state);
        EXPECT_EQ(location.inUserFolder(), c.userChosen);
        EXPECT_EQ(location.path(),
                  c.userChosen ? dir / "data/trelin/Trelin.db" : dir / "program/Trelin.db");
        EXPECT_EQ(location.userDatabasePath(), dir / "data/trelin/Trelin.db");
        SignatureDatabase chosen(files, location);
        const auto problem = location.judge(files, chosen);
        if (c.userChosen) {
            EXPECT_EQ(problem, DatabaseProblem::None);
            EXPECT_EQ(chosen.lookup(Checksum), FromUser);
        } else if (c.shipped && c.shipped->ends_with("Selesai:Selesai\r\n")) {
            EXPECT_EQ(problem, DatabaseProblem::None);
            EXPECT_EQ(chosen.lookup(Checksum), FromShipped);
        } else {
            // As without a user's folder: what is wrong with the shipped one is what is told.
            EXPECT_NE(problem, DatabaseProblem::None);
        }
        if (c.folder == UserFolder::None) {
            EXPECT_FALSE(testing::pathExists(userFolder)) << "looking makes no folder";
        }
#ifndef _WIN32
        if (c.folder == UserFolder::OpenToOthers) {
            EXPECT_EQ(testing::fileMode(userFolder), 0700u);
        }
#endif
    }
}

TEST(DatabaseChoice, WithoutAUserFolderItIsTheShippedLocationAsBefore) {
    const TempDir dir;
    const std::string program = dir.makeFolder("bin");
    const std::string installed = dir.makeFolder("share/trelin");
    platform::NativeFileSystem files;
    for (const std::string& userFolder : {std::string(), dir / "data/trelin"}) {
        const auto location = DatabaseLocation::chosen(files, {program, installed}, userFolder);
        const auto shipped = DatabaseLocation::inFirstOf(files, {program, installed});
        EXPECT_EQ(location.path(), shipped.path());
        EXPECT_EQ(location.alsoSearched(), shipped.alsoSearched());
        EXPECT_FALSE(location.inUserFolder());
        EXPECT_EQ(location.userDatabase(), State::Absent);
    }
}

#ifndef _WIN32
// Once chosen, the user's database is read through its folder as it was checked: a folder put
// in its place afterwards, or a link there, is never read.
TEST(DatabaseChoice, TheUsersDatabaseIsReadThroughTheFolderHeldOpen) {
    namespace fs = std::filesystem;
    const TempDir dir;
    const std::string program = dir.makeFolder("program");
    dir.write("program/Trelin.db", database(FromShipped, V1));
    dir.write("data/trelin/Trelin.db", database(FromUser, V2));
    platform::NativeFileSystem files;
    const auto location = DatabaseLocation::chosen(files, {program}, dir / "data/trelin");
    ASSERT_TRUE(location.inUserFolder());
    SignatureDatabase chosen(files, location);
    ASSERT_EQ(chosen.lookup(Checksum), FromUser);

    fs::rename(dir / "data/trelin", dir / "data/moved");
    dir.write("elsewhere/Trelin.db", "6851CF3C:Dari.Lain\r\nSelesai:Selesai\r\n");
    fs::create_directory_symlink(dir / "elsewhere", dir / "data/trelin");
    dir.write("data/moved/Trelin.db", "6851CF3C:Dari.Pengguna.Baru\r\nSelesai:Selesai\r\n");
    EXPECT_EQ(chosen.lookup(Checksum), "Dari.Pengguna.Baru");

    // A link put where the database was is no database.
    fs::remove(dir / "data/moved/Trelin.db");
    fs::create_symlink(dir / "elsewhere/Trelin.db", dir / "data/moved/Trelin.db");
    EXPECT_EQ(chosen.lookup(Checksum), std::nullopt);
    EXPECT_EQ(location.judge(files, chosen), DatabaseProblem::Missing);
}
#endif

} // namespace
} // namespace trelin::signatures
