// Archives in a scanned tree: each member examined as a file of its own name and length, its
// row naming the archive and the member, the archive counted once, and an archive that was not
// read to its end reported with why, never called clean.

#include "EngineHarness.h"
#include "engine/StoredDigests.h"
#include "support/Eicar.h"
#include "support/Joined.h"

#include <chrono>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace trelin::enginetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using trelin::testing::joined;

struct Member {
    std::string name;
    std::string content;
};

// Writes a zip of `members` (deflated) with Python's zipfile: the members' contents go through
// files of the test's own folder, never through the shell.
std::string makeZip(ScanHarness& harness, const std::string& relative,
                    const std::vector<Member>& members) {
    std::string command =
        "python3 -c 'import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED)\n"
        "for i in range(2, len(sys.argv), 2): z.write(sys.argv[i], sys.argv[i + 1])\n"
        "z.close()' ";
    const std::string archive = harness.under(relative);
    harness.tmp.makeFolder("members");
    command += "'" + archive + "'";
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto source =
            harness.tmp.write(joined("members/", std::to_string(i)), members[i].content);
        command += " '" + source + "' '" + members[i].name + "'";
    }
    harness.tmp.makeFolder("scan");
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return archive;
}

TEST(ArchiveScan, MembersAreFoundAndNamedInsideTheArchive) {
    ScanHarness harness;
    harness.listInDatabase({{keyOf(testing::Eicar), "EICAR-Test-File"}});
    const auto& pattern = virusRow(1);
    const std::string infected = contentWith(pattern.pattern, 2000);
    const auto archive = makeZip(harness, "tugas.zip",
                                 {{"soal/eicar.com", testing::Eicar},
                                  {"soal/setup.exe", infected},
                                  {"catatan.txt", infected}, // no pattern search for a .txt
                                  {"bersih.exe", "nothing here"}});
    harness.write("biasa.txt", "a plain file");

    harness.scan();

    EXPECT_THAT(harness.rowPaths(),
                ElementsAre(archive + "//soal/eicar.com", archive + "//soal/setup.exe"));
    const auto stamp = harness.files.pathInfo(archive)->stamp;
    for (const auto& row : harness.view.rows) {
        EXPECT_EQ(row.archive, archive);
        EXPECT_TRUE(platform::sameVersion(row.stamp, stamp)) << "the archive's own stamp";
        EXPECT_THAT(row.remark, ::testing::EndsWith("di dalam arsip"));
    }
    EXPECT_EQ(harness.view.rows[0].virusName, "EICAR-Test-File");
    EXPECT_EQ(harness.view.rows[0].size, testing::Eicar.size());
    EXPECT_EQ(harness.view.rows[1].virusName, pattern.name);
    EXPECT_EQ(harness.summary.examined, 2u) << "the archive counts once";
    EXPECT_EQ(harness.summary.found, 2u);
    EXPECT_EQ(harness.summary.membersExamined, 4u);
    EXPECT_EQ(harness.caption(Control::Status),
              "Pemeriksaan selesai, 2 virus ditemukan. 4 isi arsip diperiksa.");
    EXPECT_THAT(harness.summary.unreadable, IsEmpty());
    EXPECT_THAT(harness.stopper.calls, IsEmpty()) << "a member runs as no program";
}

// Three levels of archives are read; the fourth is reported, not called clean.
TEST(ArchiveScan, NestedArchivesAreReadThreeLevelsDownAndTheNextIsReported) {
    ScanHarness harness;
    harness.listInDatabase({{keyOf(testing::Eicar), "EICAR-Test-File"}});
    const auto level3 = makeZip(harness, "c.zip", {{"eicar3.com", testing::Eicar}});
    const auto level4inner = makeZip(harness, "e.zip", {{"eicar4.com", testing::Eicar}});
    const auto level4 =
        makeZip(harness, "d.zip", {{"e.zip", trelin::testing::readFileBytes(level4inner)}});
    const auto level2 = makeZip(harness, "b.zip",
                                {{"c.zip", trelin::testing::readFileBytes(level3)},
                                 {"d.zip", trelin::testing::readFileBytes(level4)}});
    const auto top =
        makeZip(harness, "a.zip", {{"dalam/b.zip", trelin::testing::readFileBytes(level2)}});
    for (const auto& made : {level3, level4inner, level4, level2}) {
        std::remove(made.c_str());
    }

    harness.scan();

    EXPECT_THAT(harness.rowPaths(), ElementsAre(top + "//dalam/b.zip//c.zip//eicar3.com"));
    ASSERT_EQ(harness.summary.unreadable.size(), 1u);
    EXPECT_EQ(harness.summary.unreadable[0].path, top + "//dalam/b.zip//d.zip//e.zip");
    EXPECT_EQ(harness.summary.unreadable[0].reason,
              "melebihi batas arsip (arsip di dalam arsip terlalu dalam)");
}

TEST(ArchiveScan, AnArchiveNotReadToItsEndIsReportedWithWhy) {
    ScanHarness harness;
    harness.listInDatabase({{keyOf(testing::Eicar), "EICAR-Test-File"}});
    std::string filler(200000, 'x');
    for (std::size_t i = 0; i < filler.size(); i += 7) {
        filler[i] = static_cast<char>('a' + (i * 31 % 26));
    }
    const auto whole =
        makeZip(harness, "rusak.zip", {{"a.txt", filler}, {"eicar.com", testing::Eicar}});
    auto bytes = trelin::testing::readFileBytes(whole);
    harness.write("rusak.zip", bytes.substr(0, bytes.size() / 3)); // cut short

    harness.scan();

    EXPECT_THAT(harness.rowPaths(), IsEmpty());
    ASSERT_EQ(harness.summary.unreadable.size(), 1u);
    EXPECT_EQ(harness.summary.unreadable[0].path, whole);
    EXPECT_EQ(harness.summary.unreadable[0].reason, "arsip rusak");
    // The outcome says it: not every entry could be looked into.
    EXPECT_EQ(harness.caption(Control::Status),
              "Pemeriksaan selesai, tak ada virus ditemukan. 1 tidak dapat dibaca.");
}

TEST(ArchiveScan, AnEncryptedMemberIsReported) {
    ScanHarness harness;
    const auto member = harness.tmp.write("members/rahasia.com", testing::Eicar);
    const auto archive = harness.under("rahasia.zip");
    const std::string command =
        "cd '" + harness.tmp.path() + "/members' && zip -q -P sandi '" + archive + "' rahasia.com";
    if (std::system("command -v zip >/dev/null") != 0) {
        GTEST_SKIP() << "zip is not installed (scripts/setup.sh installs it)";
    }
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_FALSE(member.empty());

    harness.scan();

    ASSERT_EQ(harness.summary.unreadable.size(), 1u);
    EXPECT_EQ(harness.summary.unreadable[0].reason, "arsip terenkripsi");
    EXPECT_THAT(harness.summary.unreadable[0].path, ::testing::StartsWith(archive));
}

// An archive whose digest the store holds gives its members' rows without being opened, until
// hash lists that plan its members otherwise are loaded: then it is read again, and a member
// only a hash signature looks at is found.
TEST(ArchiveScan, AStoredArchiveServesUntilTheHashListsPlanItsMembersOtherwise) {
    ScanHarness harness;
    harness.listInDatabase({{keyOf(testing::Eicar), "EICAR-Test-File"}});
    {
        const auto folder = harness.files.openFolder(harness.root);
        if (!folder || !folder->keepsTrustedIdentities()) {
            GTEST_SKIP() << "the temporary folder's file system keeps no identities to trust";
        }
    }
    // Past the checksum's limit and no program: no detector sees it without a hash list.
    const std::string large(800 * 1024, 'q');
    const auto archive =
        makeZip(harness, "tugas.zip", {{"eicar.com", testing::Eicar}, {"besar.dat", large}});
    // Only change times older than the scan's floor are kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    digeststore::DigestStore store(engine::storedTablesVersion());
    harness.engine().keepDigestsIn(&store);
    harness.scan();
    const auto firstRows = harness.rowPaths();
    EXPECT_THAT(firstRows, ElementsAre(archive + "//eicar.com"));

    harness.files.opened.clear();
    harness.scan();
    EXPECT_THAT(harness.files.opened, IsEmpty());
    EXPECT_EQ(harness.rowPaths(), firstRows);
    EXPECT_EQ(harness.summary.membersExamined, 2U);

    const auto md5 = platform::digestText(
        platform::DigestKind::Md5, platform::digestOf(platform::DigestKind::Md5, bytesOf(large)));
    ASSERT_FALSE(harness.hashes
                     .add(signatures::HashListKind::Md5,
                          platform::ByteBuffer::holding(
                              joined(md5, ":", std::to_string(large.size()), ":Hash.Besar\n")))
                     .has_value());
    harness.scan();
    EXPECT_THAT(harness.files.opened, ElementsAre(archive));
    EXPECT_THAT(harness.rowPaths(), ElementsAre(archive + "//eicar.com", archive + "//besar.dat"));
}

} // namespace
} // namespace trelin::enginetest
