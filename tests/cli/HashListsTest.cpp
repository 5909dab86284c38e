// trelin-scan with hash signature files: named with --database, or in the user's signature
// folder, and refused with their line when damaged.

#include "ScanRun.h"
#include "support/Joined.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using trelin::testing::joined;
using trelin::testing::linesOf;
using trelin::testing::runScan;
using trelin::testing::TempDir;

// MD5 and SHA-256 of "abc".
constexpr const char* Md5OfAbc = "900150983cd24fb0d6963f7d28e17f72";
constexpr const char* Sha256OfAbc =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A tree with one file whose digests are known and one that no list names. The members are
// initialised in the order they are declared, so dir must stay first: the other two write into it.
class TrelinScanHashLists : public ::testing::Test {
protected:
    TempDir dir;
    // By itself this database detects nothing in the tree: the last test scans with it alone and
    // expects exit code 0. A hit in these tests therefore comes from a hash list.
    std::string database = dir.write("Trelin.db", "Selesai:Selesai\r\n");
    std::string scanned = dir.makeFolder("scan");

    void SetUp() override {
        // Exactly three bytes with no line break, as the digests and the size 3 in the lists
        // require.
        dir.write("scan/abc.txt", "abc");
        dir.write("scan/other.txt", "not listed");
    }
};

TEST_F(TrelinScanHashLists, NamedListsDetectWithTheDigestInTheRemark) {
    const auto md5 = dir.write("lists/a.hdb", joined(Md5OfAbc, ":3:Hash.Md5\n"));
    const auto run = runScan({"--database", database, "--database", md5, scanned});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(run.out, HasSubstr("Hash.Md5"));
    EXPECT_THAT(run.out, HasSubstr("MD5"));

    // The allow list silences it.
    const auto allow = dir.write("lists/ok.fp", joined(Sha256OfAbc, ":*:Bukan virus\n"));
    // The allow list names the file by SHA-256 and with "*" for its size, while the hit came from
    // an MD5 row: the two need not use the same digest.
    const auto allowed =
        runScan({"--database", database, "--database", md5, "--database", allow, scanned});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
}

TEST_F(TrelinScanHashLists, ADamagedListIsRefusedWithItsFileAndLine) {
    struct DamageCase {
        const char* name;
        std::string content;
        const char* said;
    };
    const std::vector<DamageCase> cases = {
        {"a.hdb", joined(Md5OfAbc, ":3:ok\nnonsense\n"),
         "baris 2 (\"nonsense\") tidak berbentuk HASH:UKURAN:NAMA"},
        {"b.hsb", joined(Md5OfAbc, ":3:x\n"),
         "baris 1 (\"900150983cd24fb0d6963f7d28e17f72:3:x\") bukan hash SHA1 atau SHA256; "
         "file .hsb hanya memuat SHA1 dan SHA256"},
        {"c.fp", joined(Md5OfAbc, ":3k:x\r\n"),
         "baris 1 (\"900150983cd24fb0d6963f7d28e17f72:3k:x\") tidak memiliki ukuran yang sah: "
         "jumlah byte di atas nol, atau \"*\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = dir.write(joined("lists/", c.name), c.content);
        const auto run = runScan({"--database", database, "--database", list, scanned});
        EXPECT_EQ(run.exitCode, 2);
        // No row and no summary: a damaged list ends the run instead of being left out of the
        // scan.
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(linesOf(run.err),
                    ElementsAre(joined("trelin-scan: database rusak: ", list, ": ", c.said)));
    }
    const auto missing = runScan({"--database", dir / "lists/none.hdb", scanned});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_THAT(linesOf(missing.err), ElementsAre(joined("trelin-scan: database tidak ditemukan: ",
                                                         dir / "lists/none.hdb")));
}

TEST_F(TrelinScanHashLists, TheUsersFolderServesUnlessACommandLineNamesItsFiles) {
    dir.makeFolder("data/trelin");
    dir.write("data/trelin/mine.hsb", joined(Sha256OfAbc, ":3:Hash.Mine\n"));
    trelin::testing::RunOptions withFolder;
    // The program looks in trelin/ below this folder, which is where mine.hsb was written.
    withFolder.environment = {{"XDG_DATA_HOME", dir / "data"}};

    // The program's own Trelin.db (beside it in the build) with the folder's lists.
    const auto inFolder = runScan({scanned}, withFolder);
    EXPECT_EQ(inFolder.exitCode, 1) << inFolder.err;
    EXPECT_THAT(inFolder.out, HasSubstr("Hash.Mine"));
    EXPECT_THAT(inFolder.out, HasSubstr("SHA-256"));
    // A command line that names its signature files names all of them.
    EXPECT_EQ(runScan({"--database", database, scanned}, withFolder).exitCode, 0);

    // Added only now, because one damaged list in the folder refuses the whole scan, although
    // mine.hsb beside it is still good and would detect abc.txt.
    const auto broken = dir.write("data/trelin/broken.hdb", "broken\n");
    const auto refused = runScan({scanned}, withFolder);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_THAT(linesOf(refused.err),
                ElementsAre(joined("trelin-scan: database rusak: ", broken,
                                   ": baris 1 (\"broken\") tidak berbentuk HASH:UKURAN:NAMA")));
}

} // namespace
