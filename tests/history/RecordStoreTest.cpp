// The record folder: records made new, private and never shared; found by their names; the old
// ones pruned; a folder that cannot be the user's own refused.

#include "history/RecordStore.h"

#include "history/RecordLines.h"
#include "platform/NativeServices.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace trelin::history {
namespace {

using testing::namesIn;
using testing::TempDir;

// Exercises the record store against a real temporary folder: records are written through the
// store or planted straight on disk, then checked by listing the folder, by reading them back and
// by their file modes. The fixture supplies the folder path, the file system and a helper that
// writes a complete record and hands back its id. Times are fixed offsets from one constant, so
// the date and time at the front of an id can be predicted. The tests also pin which calls may
// create the folder and which must leave the disk alone.
constexpr std::int64_t Now = 1766182380; // 2025-12-19T22:13:00Z
constexpr std::int64_t Day = 24 * 60 * 60;

class RecordStoreTest : public ::testing::Test {
protected:
    // The levels below the temporary folder do not exist at first, so the store has to make each
    // of them itself.
    std::string folder() const { return dir / "state/trelin/riwayat"; }

    // A finished record of a scan of `scanned` started at `at`; its id.
    std::string writeRecord(RecordStore& store, std::int64_t at, const std::string& scanned,
                            std::uint64_t process = 42) {
        // Callers need not call open() first: several tests below come here with a store that was
        // just constructed.
        auto file = store.create(at, process);
        EXPECT_NE(file, nullptr);
        // EXPECT_NE records the failure but lets the function run on, and ASSERT_NE cannot be used
        // in a function that returns a value, so this return keeps a null file from being
        // dereferenced.
        if (!file) {
            return {};
        }
        ScanEnd end;
        end.ended = at + 1;
        end.examined = 3;
        end.outcome = Outcome::Clean;
        // The start line goes first and the end line last. A record without its end line reads as
        // an unfinished scan, and the listing test expects a clean one.
        EXPECT_TRUE(file->append(startLine({at, scanned, {}, "trelin-scan", "/db", 1})));
        EXPECT_TRUE(file->append(endLine(end)));
        EXPECT_TRUE(file->sync());
        std::string id = file->id();
        // The file's id carries the ".jsonl" ending. Dropping those six characters gives the form
        // that list() reports and that read() takes.
        return id.substr(0, id.size() - 6);
    }

    // GoogleTest builds a new fixture object for each test, so records of one test never enter the
    // counts of another.
    TempDir dir;
    platform::NativeFileSystem files;
};

TEST_F(RecordStoreTest, MakesItsFoldersAndEachRecordNewAndPrivate) {
    RecordStore store(files, folder());
    ASSERT_EQ(store.open(), RecordFolderProblem::None);
    const auto id = writeRecord(store, Now, "/srv");
    EXPECT_THAT(id, ::testing::StartsWith("20251219-221300-0000042-"));
    // The prefix checked above is 24 characters long: date 8, time 6, process number padded to 7,
    // and three dashes. What follows it must be digits alone.
    EXPECT_TRUE(std::all_of(id.begin() + 24, id.end(), [](char c) { return c >= '0' && c <= '9'; }))
        << id;
    EXPECT_THAT(namesIn(folder()), ::testing::ElementsAre(id + ".jsonl"));
#ifndef _WIN32
    EXPECT_EQ(testing::fileMode(folder()), 0700u);
    EXPECT_EQ(testing::fileMode(dir / "state/trelin"), 0700u);
    // The parent folder is held to 0700 as well as the record folder, and the file itself to 0600,
    // so neither names nor contents are open to other users.
    EXPECT_EQ(testing::fileMode(folder() + "/" + id + ".jsonl"), 0600u);
#endif
}

// Two programs at the same second, even of the same process number, never share a file.
TEST_F(RecordStoreTest, TwoStoresAtOnceNeverShareARecord) {
    RecordStore first(files, folder());
    RecordStore second(files, folder());
    std::set<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        // Second and process number are the same for both stores, so the ids can differ only in
        // their last part.
        ids.insert(writeRecord(first, Now, "/a", 7));
        ids.insert(writeRecord(second, Now, "/b", 7));
    }
    // The set drops duplicates, so ten entries from 2 x 5 writes mean that no id was given twice.
    EXPECT_EQ(ids.size(), 10u);
    const auto listed = RecordStore(files, folder()).list();
    ASSERT_EQ(listed.size(), 10u);
    std::map<std::string, int> byFolder;
    for (const auto& summary : listed) {
        EXPECT_TRUE(ids.count(summary.id)) << summary.id;
        ++byFolder[summary.folder];
    }
    // Five records for each scanned folder show that neither store wrote over the other's files,
    // which a count of ids alone would not reveal.
    EXPECT_EQ(byFolder, (std::map<std::string, int>{{"/a", 5}, {"/b", 5}}));
}

TEST_F(RecordStoreTest, ListsTheNewestFirstAndReadsOneByItsNameOrABeginningOnlyItHas) {
    RecordStore store(files, folder());
    // One hour earlier is 21:13:00, so this id begins "20251219-2113" and the other
    // "20251219-2213". The shortened names in the table below rely on that difference.
    const auto older = writeRecord(store, Now - 3600, "/older");
    const auto newer = writeRecord(store, Now, "/newer");
    const auto listed = store.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, newer);
    EXPECT_EQ(listed[0].folder, "/newer");
    EXPECT_EQ(listed[1].id, older);
    EXPECT_EQ(listed[1].outcome, Outcome::Clean);
    EXPECT_EQ(listed[1].examined, 3u);

    using Problem = RecordReading::Problem;
    struct Case {
        std::string id;
        Problem problem;
        std::string folder;
    };
    // A beginning is accepted when one record alone has it: "20251219-2213" finds the newer, while
    // "20251219" fits both and is ambiguous. Names with separators or dots in the wrong place are
    // refused as bad ids and not reported as missing, even "../riwayat/" plus a real id, which
    // would lead back to an existing file.
    for (const auto& c : std::vector<Case>{{newer, Problem::None, "/newer"},
                                           {newer + ".jsonl", Problem::None, "/newer"},
                                           {"20251219-2213", Problem::None, "/newer"},
                                           {"20251219-2113", Problem::None, "/older"},
                                           {"20251219", Problem::Ambiguous, ""},
                                           {"20240101", Problem::NotFound, ""},
                                           {"", Problem::BadId, ""},
                                           {".", Problem::BadId, ""},
                                           {"..", Problem::BadId, ""},
                                           {"../riwayat/" + newer, Problem::BadId, ""},
                                           {"a/b", Problem::BadId, ""},
                                           {"20251219..x", Problem::BadId, ""},
                                           {"/etc/passwd", Problem::BadId, ""},
                                           {"20251219\\x", Problem::BadId, ""},
                                           {"X", Problem::BadId, ""}}) {
        SCOPED_TRACE(c.id);
        const auto reading = store.read(c.id);
        EXPECT_EQ(reading.problem, c.problem);
        EXPECT_EQ(reading.record.has_value(), c.problem == Problem::None);
        if (reading.record) {
            EXPECT_EQ(reading.record->summary.folder, c.folder);
        }
    }
}

TEST_F(RecordStoreTest, ANewRecordRemovesThoseBeyondTheNewestFiveHundredAndThoseOfOverNinetyDays) {
    RecordStore store(files, folder());
    ASSERT_EQ(store.open(), RecordFolderProblem::None);
    // Made straight into the folder, as older runs left them.
    const auto made = [&](std::int64_t at, int n) {
        // Cuts the digits out of the ISO time: 2025-12-19T22:13:00Z with n = 7 becomes
        // "20251219-221300-0000001-7.jsonl". The name and the start line carry the same time.
        const std::string iso = isoTime(at); // YYYY-MM-DDTHH:MM:SSZ
        std::string name = iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + "-" +
                           iso.substr(11, 2) + iso.substr(14, 2) + iso.substr(17, 2) + "-0000001-" +
                           std::to_string(n) + ".jsonl";
        dir.write("state/trelin/riwayat/" + name, startLine({at, "/old", {}, "trelin", "/db", 1}));
        return name;
    };
    const auto ancient = made(Now - 91 * Day, 0);
    const auto recent = made(Now - 89 * Day, 1);
    // The name does not have the form of a record, so pruning must leave this file alone and it
    // must not count towards the five hundred.
    dir.write("state/trelin/riwayat/catatan-lain.txt", "not a record");
    for (int i = 0; i < 499; ++i) {
        // These run from one minute to 558 seconds before Now, all younger than the two records
        // above. With those two there are 501 old records.
        made(Now - 60 - i, 100 + i);
    }
    // The folder was opened before the old files were planted, so their removal has to happen
    // during this write. The new record makes 502: the one of 91 days goes by age, and of the 501
    // left the one of 89 days goes by number.
    const auto id = writeRecord(store, Now, "/new");

    const auto names = namesIn(folder());
    EXPECT_EQ(names.size(), 501u) << "500 records and the file that is none";
    EXPECT_THAT(names, ::testing::Contains(id + ".jsonl"));
    EXPECT_THAT(names, ::testing::Contains("catatan-lain.txt"));
    EXPECT_THAT(names, ::testing::Not(::testing::Contains(ancient)));
    EXPECT_THAT(names, ::testing::Not(::testing::Contains(recent)))
        << "the oldest of 501 goes, young as it is";
}

#ifndef _WIN32
TEST_F(RecordStoreTest, AFolderThatCannotBeTheUsersOwnIsRefusedAndNothingIsWrittenThere) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make; // puts something at "riwayat"
        RecordFolderProblem problem;
    };
    const std::vector<Case> cases{
        {"link",
         [](const TempDir& place) {
             // The link leads to a real, usable folder, so the refusal must come from its being a
             // link and not from a missing target.
             place.makeFolder("elsewhere");
             ASSERT_EQ(::symlink((place / "elsewhere").c_str(), (place / "riwayat").c_str()), 0);
         },
         RecordFolderProblem::Link},
        {"file", [](const TempDir& place) { place.write("riwayat", "x"); },
         RecordFolderProblem::NotAFolder},
        {"another user's",
         [](const TempDir& place) {
             const std::string at = place / "riwayat";
             // The mode is already the private one, which leaves the owner as the one thing wrong.
             ASSERT_EQ(::mkdir(at.c_str(), 0700), 0);
             ASSERT_EQ(::chown(at.c_str(), 12345, 12345), 0);
         },
         RecordFolderProblem::OtherOwner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.problem == RecordFolderProblem::OtherOwner && ::geteuid() != 0) {
            continue; // only root can give a folder away
        }
        // Each case gets its own folder, so what an earlier case put at "riwayat" cannot get in
        // the way.
        TempDir place;
        c.make(place);
        RecordStore store(files, place / "riwayat");
        EXPECT_EQ(store.open(), c.problem);
        EXPECT_EQ(store.create(Now, 1), nullptr);
        EXPECT_THAT(store.list(), ::testing::IsEmpty());
        // A refused folder is reported as a folder problem, not as a record that was not found, so
        // a caller can tell the two apart.
        EXPECT_EQ(store.read("20251219").problem, RecordReading::Problem::Folder);
        // Matters for the link case, where a record written through the link would turn up here.
        EXPECT_THAT(namesIn(place / "elsewhere"), ::testing::IsEmpty());
    }
    EXPECT_EQ(RecordStore(files, "").open(), RecordFolderProblem::NoPlace);
}
#endif

TEST_F(RecordStoreTest, AFolderNeverMadeHoldsNoRecordAndIsNotMadeByAReading) {
    RecordStore store(files, folder());
    // Neither call is preceded by open(). A missing folder counts as an empty history, so the
    // answer is NotFound and not Folder, and looking must not create anything.
    EXPECT_THAT(store.list(), ::testing::IsEmpty());
    EXPECT_EQ(store.read("20251219").problem, RecordReading::Problem::NotFound);
    EXPECT_FALSE(testing::pathExists(folder()));
}

} // namespace
} // namespace trelin::history
