// How the signature database beside the program, or one the user names, is judged.

#include "signatures/DatabaseLocation.h"

#include "platform/NativeServices.h"
#include "platform/Paths.h"
#include "signatures/SignatureDatabase.h"
#include "support/DatabaseLinks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace trelin::signatures {
namespace {

using testing::TempDir;

// The smallest database with something in it that is judged to have no problem: one entry, then
// the end line.
constexpr std::string_view Sound = "6851CF3C:EICAR-Test-File\r\nSelesai:Selesai\r\n";

// Opening fails for the one path it names, as for a file the user may not read.
class UnreadableFile : public platform::NativeFileSystem {
public:
    // Compared as plain text with the path being opened, so it must be spelled just as the
    // location spells it. A test that does not set it gets the behaviour of the native file
    // system.
    std::string path;
    // A null result stands for a file that cannot be opened. Nothing else is overridden, so the
    // file is still seen to be there, and that is what lets the judgement tell Unreadable from
    // Missing.
    std::unique_ptr<platform::InputFile> openRegularFile(const std::string& at,
                                                         platform::LinkPolicy links) override {
        return at == path ? nullptr : platform::NativeFileSystem::openRegularFile(at, links);
    }
};

// Where the database of a folder is, in the system's own spelling of paths.
std::string databaseIn(const std::string& folder) {
    return platform::withTrailingSeparator(folder) + "Trelin.db";
}

// Builds a new database object at the path the location settled on, so each judgement starts
// without anything read before.
DatabaseProblem judged(platform::FileSystem& files, const DatabaseLocation& location) {
    SignatureDatabase database(files, location.path());
    return location.judge(files, database);
}

TEST(DatabaseLocation, LinksBesideTheProgramServeOnlyWhenTheyLeadToAReadableFile) {
    for (const auto& link : testing::DatabaseLinks) {
        const TempDir dir;
        const std::string program = dir.makeFolder("program");
        // An error here means that this system or user cannot make links, so the whole test is
        // skipped and not just this row.
        if (const auto error = testing::makeDatabaseLink(dir, program, link.target, Sound)) {
            GTEST_SKIP() << "symbolic links cannot be made here: " << error.message();
        }
        platform::NativeFileSystem files;
        // A link that does not serve is expected to count as Missing, the same answer as for no
        // file at all.
        EXPECT_EQ(judged(files, DatabaseLocation::inProgramFolder(program)),
                  link.usable ? DatabaseProblem::None : DatabaseProblem::Missing)
            << link.label;
    }
}

TEST(DatabaseLocation, NamesWhatKeepsAFileFromServing) {
    struct Case {
        const char* label;
        const char* content; // nothing: no file at all
        bool folder;
        bool unreadable;
        DatabaseProblem problem;
    };
    // A null `content` and an empty one are different cases: null writes no file, which is
    // Missing, while "" writes a file of no bytes, which is there but Damaged for want of an end
    // line.
    const Case cases[] = {
        {"sound", "6851CF3C:EICAR-Test-File\r\nSelesai:Selesai\r\n", false, false,
         DatabaseProblem::None},
        {"nothing there", nullptr, false, false, DatabaseProblem::Missing},
        {"a folder", nullptr, true, false, DatabaseProblem::Missing},
        {"cannot be opened", "Selesai:Selesai\r\n", false, true, DatabaseProblem::Unreadable},
        {"no end line", "6851CF3C:EICAR-Test-File\r\n", false, false, DatabaseProblem::Damaged},
        {"empty", "", false, false, DatabaseProblem::Damaged},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        const std::string program = dir.makeFolder("program");
        const std::string path = dir / "program/Trelin.db";
        if (c.content != nullptr) {
            dir.write("program/Trelin.db", c.content);
        } else if (c.folder) {
            dir.makeFolder("program/Trelin.db");
        }
        UnreadableFile files;
        if (c.unreadable) {
            files.path = path;
        }
        // The folder form and the named form lead to the same file here, and both must give the
        // same verdict on it.
        EXPECT_EQ(judged(files, DatabaseLocation::inProgramFolder(program)), c.problem) << c.label;
        EXPECT_EQ(judged(files, DatabaseLocation::named(path)), c.problem) << c.label;
    }
}

// The leading dot makes the file a hidden one on Unix-like systems. A path given by name is taken
// as it stands, so neither the dot nor a name other than Trelin.db keeps it from serving.
TEST(DatabaseLocation, ADatabaseTheUserNamesMayBeHidden) {
    const TempDir dir;
    const std::string path = dir.write(".signatures", Sound);
    platform::NativeFileSystem files;
    EXPECT_EQ(judged(files, DatabaseLocation::named(path)), DatabaseProblem::None);
}

TEST(DatabaseLocation, TheFirstDataFolderWithADatabaseServesAndAMissingOneNamesEveryPlace) {
    struct Case {
        const char* label;
        bool inProgram;   // Trelin.db beside the program
        bool inInstalled; // Trelin.db in the installed data folder
        bool installedChosen;
        bool othersNamed; // the installed place is named as searched too
    };
    // The order of the folders given to inFirstOf decides: with a database in both, the first one
    // wins. With none in either, the location still points into the first folder, and the
    // judgement is Missing.
    const Case cases[] = {
        {"beside the program only", true, false, false, false},
        {"installed only", false, true, true, false},
        {"both: the program's own wins", true, true, false, false},
        {"neither", false, false, false, true},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        const std::string program = dir.makeFolder("bin");
        const std::string installed = dir.makeFolder("share/trelin");
        if (c.inProgram) {
            dir.write("bin/Trelin.db", Sound);
        }
        if (c.inInstalled) {
            dir.write("share/trelin/Trelin.db", Sound);
        }
        platform::NativeFileSystem files;
        const auto location = DatabaseLocation::inFirstOf(files, {program, installed});
        EXPECT_EQ(location.path(), databaseIn(c.installedChosen ? installed : program)) << c.label;
        EXPECT_EQ(judged(files, location),
                  c.inProgram || c.inInstalled ? DatabaseProblem::None : DatabaseProblem::Missing)
            << c.label;
        // The other places are listed only when no folder held a database, so that a message about
        // the missing one can name them. Once one is found, the list stays empty even if it was
        // found in the second folder.
        EXPECT_EQ(location.alsoSearched(), c.othersNamed
                                               ? std::vector<std::string>{databaseIn(installed)}
                                               : std::vector<std::string>{})
            << c.label;
    }
}

TEST(DatabaseLocation, AnUnusableFileBesideTheProgramIsReportedNotPassedOver) {
    // A user who put a database beside the program means that one: a folder or an unreadable
    // file there must be reported, not silently replaced by the installed database.
    const TempDir dir;
    const std::string program = dir.makeFolder("bin");
    // A folder under the database's name is enough to end the search at the first place. This
    // differs from the "neither" row above, where nothing of that name stood there.
    dir.makeFolder("bin/Trelin.db");
    dir.write("share/trelin/Trelin.db", Sound);
    platform::NativeFileSystem files;
    const auto location = DatabaseLocation::inFirstOf(files, {program, dir / "share/trelin"});
    EXPECT_EQ(location.path(), databaseIn(program));
    // Missing, although a sound database lies in the second folder: the judgement is about the
    // chosen path and does not go on to the next.
    EXPECT_EQ(judged(files, location), DatabaseProblem::Missing);
}

} // namespace
} // namespace trelin::signatures
