// trelin-scan's quarantine commands run as a real process: list, restore and delete for good.

#include "ScanRun.h"
#include "support/Eicar.h"
#include "support/Joined.h"
#include "support/TempDir.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using trelin::testing::joined;
using trelin::testing::linesOf;
using trelin::testing::readFileBytes;
using trelin::testing::RunOptions;
using trelin::testing::RunResult;
using trelin::testing::runScan;
using trelin::testing::ScanRun;
using trelin::testing::TempDir;

namespace {

using trelin::testing::Eicar;

// Each test gets its own home folder, and with it its own quarantine at home/Karantina. A test
// writes files below scan/, moves them with quarantineTree() and then gives the commands through
// run(), so the commands of one test see the same quarantine and its record file.
class TrelinScanQuarantine : public ::testing::Test {
protected:
    // Both members are declared further down but are already constructed when this body runs. HOME
    // keeps the quarantine of the person running the tests out of it.
    TrelinScanQuarantine() { options.environment = {{"HOME", dir.makeFolder("home")}}; }

    // Reads options anew on each call, so a test may change them between two commands.
    RunResult run(const std::vector<std::string>& arguments) { return runScan(arguments, options); }

    // Quarantines the files below scan/ as a scan with --karantina does.
    void quarantineTree() {
        // The exit code is 1 because something was found; a file that could not be moved would
        // give another. A failed ASSERT here leaves only this helper, and the test goes on after
        // it.
        const auto scan = run({"--karantina", dir / "scan"});
        ASSERT_EQ(scan.exitCode, 1) << scan.err;
    }

    std::string quarantine() const { return dir / "home/Karantina"; }

    TempDir dir;
    RunOptions options;
};

TEST_F(TrelinScanQuarantine, ListsRestoresAndDeletesByName) {
    const auto first = dir.write("scan/a/eicar.com", Eicar);
    const auto second = dir.write("scan/b/eicar.com", Eicar);
    const auto tabbed = dir.write("scan/c/tab\there.com", Eicar);
    // An unusual mode, so that finding it again after the restore shows it came from the record
    // and not from a default.
    ASSERT_EQ(::chmod(first.c_str(), 0751), 0);
    quarantineTree();

    const auto listing = run({"--daftar-karantina"});
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    const std::string time = "\t[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z";
    // Rows are acted on from the last: c first, then b, then a.
    EXPECT_THAT(
        linesOf(listing.out),
        ElementsAre(MatchesRegex("eicar\\.com\\.1_vir\t" + first + "\tEICAR-Test-File\t68" + time),
                    MatchesRegex("eicar\\.com_vir\t" + second + "\tEICAR-Test-File\t68" + time),
                    MatchesRegex("tab\\\\there\\.com_vir\t" + dir / "scan/c/tab\\\\there.com" +
                                 "\tEICAR-Test-File\t68" + time)));

    // The file of scan/b was moved first and took the plain name, so eicar.com.1_vir is the one
    // from scan/a. An argument carries the raw tab, where the listing writes it as a backslash and
    // "t".
    auto restored = run({"--pulihkan", "eicar.com.1_vir", "tab\there.com_vir"});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(linesOf(restored.out).size(), 2u) << restored.out;
    EXPECT_EQ(readFileBytes(first), Eicar);
    EXPECT_EQ(trelin::testing::fileMode(first), 0751u);
    EXPECT_EQ(readFileBytes(tabbed), Eicar);

    const auto purged = run({"--musnahkan", "eicar.com_vir"});
    EXPECT_EQ(purged.exitCode, 0) << purged.err;
    // Deleting for good leaves the file neither in the quarantine nor at its origin.
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(fs::exists(quarantine() + "/eicar.com_vir"));
    // Two records went with the restore and the third with the deletion, so nothing is left to
    // list.
    EXPECT_EQ(run({"--daftar-karantina"}).out, "");
}

TEST_F(TrelinScanQuarantine, AnUnknownNameIsABadArgumentAndNothingIsDone) {
    dir.write("scan/eicar.com", Eicar);
    quarantineTree();
    for (const char* command : {"--pulihkan", "--musnahkan"}) {
        // The good name comes first on purpose: if names were acted on one by one, eicar.com_vir
        // would be gone before nosuch_vir is found to be missing.
        const auto result = run({command, "eicar.com_vir", "nosuch_vir"});
        EXPECT_EQ(result.exitCode, 2) << command;
        EXPECT_THAT(linesOf(result.err),
                    ElementsAre("trelin-scan: nosuch_vir: tidak ada di karantina"));
        EXPECT_TRUE(fs::exists(quarantine() + "/eicar.com_vir")) << command;
    }
}

TEST_F(TrelinScanQuarantine, AnOriginalNameGivenForTheQuarantineNameIsAnsweredWithIt) {
    dir.write("scan/a/laporan.doc", Eicar);
    dir.write("scan/b/laporan.doc", Eicar);
    dir.write("scan/c/other.com", Eicar);
    quarantineTree();
    // Two quarantined files share this original name, so the program cannot choose one. It names
    // both and does nothing; other.com has another name and stays out of the hint.
    for (const char* command : {"--pulihkan", "--musnahkan"}) {
        const auto result = run({command, "laporan.doc"});
        EXPECT_EQ(result.exitCode, 2) << command;
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(linesOf(result.err),
                    ElementsAre("trelin-scan: laporan.doc: tidak ada di karantina; pakai nama "
                                "karantinanya: laporan.doc.1_vir, laporan.doc_vir"))
            << command;
    }
    // A name that is no file's original name gets no hint.
    EXPECT_THAT(linesOf(run({"--pulihkan", "nothing.doc"}).err),
                ElementsAre("trelin-scan: nothing.doc: tidak ada di karantina"));
    EXPECT_TRUE(fs::exists(quarantine() + "/laporan.doc_vir"));
}

// A quarantine name that begins with "-" follows "--", as any name may.
TEST_F(TrelinScanQuarantine, NamesAfterDashesMayBeginWithADash) {
    const auto dashed = dir.write("scan/-x-", Eicar);
    const auto plain = dir.write("scan/sub/plain.com", Eicar);
    quarantineTree();
    // The quarantine name is the original name with "_vir" behind it, so the leading dash is kept.
    ASSERT_TRUE(fs::exists(quarantine() + "/-x-_vir"));

    // Everything after "--" is read as a name, which is what lets this one through.
    auto result = run({"--pulihkan", "--", "-x-_vir"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFileBytes(dashed), Eicar);

    result = run({"--musnahkan", "--", "plain.com_vir"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(fs::exists(quarantine() + "/plain.com_vir"));
    EXPECT_FALSE(fs::exists(plain));

    // Without "--" it is an option the program does not know, and nothing is done.
    quarantineTree(); // the restored one again
    // The same name without "--" fails while the arguments are read, hence the message about an
    // option and not about the quarantine.
    result = run({"--pulihkan", "-x-_vir"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(linesOf(result.err),
                ElementsAre("trelin-scan: opsi tidak dikenal: -x-_vir (lihat --help)"));
    EXPECT_TRUE(fs::exists(quarantine() + "/-x-_vir"));
}

TEST_F(TrelinScanQuarantine, AFileOfUnknownOriginGoesOnlyWhereTheUserSays) {
    // Put into the folder directly, so it has no record. Its row shows the name and the 23 bytes
    // of its content, and leaves origin, virus and time empty.
    const auto earlier = dir.write("home/Karantina/old.exe_vir", "from an earlier version");
    ::chmod((dir / "home/Karantina").c_str(), 0700);
    EXPECT_THAT(linesOf(run({"--daftar-karantina"}).out), ElementsAre("old.exe_vir\t\t\t23\t"));

    const auto refused = run({"--pulihkan", "old.exe_vir"});
    // Exit code 3 and not 2: the name is in the quarantine, but the restore could not be carried
    // out.
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_THAT(refused.err, HasSubstr("asal tidak diketahui"));
    EXPECT_TRUE(fs::exists(earlier));

    // The folder does not exist yet and is made by the restore. The file's name there is the
    // quarantine name without "_vir".
    const auto restored = run({"--pulihkan", "old.exe_vir", "--ke", dir / "back"});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(readFileBytes(dir / "back/old.exe"), "from an earlier version");
}

TEST_F(TrelinScanQuarantine, CommandsThatDoNotGoTogetherAreBadArguments) {
    // The last case is a command without the name it needs; the others mix commands or options
    // that exclude each other. Each must end in a single line on stderr and nothing on stdout.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--daftar-karantina", dir / "scan"},
                                               {"--daftar-karantina", "--pulihkan", "x_vir"},
                                               {"--pulihkan", "x_vir", "--musnahkan", "y_vir"},
                                               {"--musnahkan", "x_vir", "--ke", dir / "back"},
                                               {"--karantina", "--daftar-karantina"},
                                               {"--pulihkan"}}) {
        const auto result = run(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.front() << " " << arguments.back();
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(linesOf(result.err).size(), 1u) << result.err;
    }
}

// Two scans quarantining at once, with listings beside them (the window and a terminal, say):
// every file keeps its record.
TEST_F(TrelinScanQuarantine, TwoScansQuarantiningAtOnceKeepEveryRecord) {
    // Both trees hold the same names, so the two processes compete for each quarantine name: one
    // setup0.exe becomes setup0.exe_vir and the other setup0.exe.1_vir.
    constexpr int PerScan = 40;
    for (int i = 0; i < PerScan; ++i) {
        const auto name = joined("/setup", std::to_string(i), ".exe");
        dir.write(joined("first", name), Eicar);
        dir.write(joined("second", name), Eicar);
    }
    {
        // Both processes have to be running while the listings below are made, so finish() is
        // called on them only after the loop.
        ScanRun first({"--karantina", dir / "first"}, options);
        ScanRun second({"--karantina", dir / "second"}, options);
        for (int look = 0; look < 5; ++look) {
            const auto listing = run({"--daftar-karantina"});
            // A listing exits with 2 when it meets a record line it cannot read, so 0 shows that
            // it saw no half-written line.
            EXPECT_EQ(listing.exitCode, 0) << listing.err;
        }
        EXPECT_EQ(first.finish().exitCode, 1);
        EXPECT_EQ(second.finish().exitCode, 1);
    }
    const auto listing = run({"--daftar-karantina"});
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    const auto lines = linesOf(listing.out);
    // 40 files from each scan, 80 rows: no file was overwritten by its namesake from the other
    // tree.
    EXPECT_EQ(lines.size(), 2u * PerScan);
    for (const auto& line : lines) {
        // Origin, virus and size come with the record. A file that lost its record would still be
        // listed, but with empty fields, and would not match.
        EXPECT_THAT(line,
                    MatchesRegex("setup[0-9]+\\.exe(\\.1)?_vir\t" + dir.path() +
                                 "/(first|second)/setup[0-9]+\\.exe\tEICAR-Test-File\t68\t.+"))
            << "a file without its record";
    }
}

// A record line the program cannot read is reported with its number on every command, a
// listing then exits with 2, and the line stays as it is.
TEST_F(TrelinScanQuarantine, ARecordLineItCannotReadIsReportedAndKept) {
    dir.write("scan/eicar.com", Eicar);
    quarantineTree();
    const auto records = quarantine() + "/Catatan-Karantina.txt";
    EXPECT_THAT(readFileBytes(records), HasSubstr("\tEICAR-Test-File\t68\t6851CF3C\t"))
        << "the checksum of the scan's own read";
    const std::string odd = "later.exe_vir\t/x\tV\t1\t0\t644\t0\t0\t0\t2025-12-14T14:08:37Z\tnew\n";
    { std::ofstream(records, std::ios::app | std::ios::binary) << odd; }
    // The temporary stream is closed at the end of its statement, so this read already sees the
    // added line.
    const auto text = readFileBytes(records);
    const std::string warning =
        "trelin-scan: " + records + " baris 3: tidak dapat dibaca; baris itu dibiarkan apa adanya";
    const auto listing = run({"--daftar-karantina"});
    EXPECT_EQ(listing.exitCode, 2);
    EXPECT_THAT(linesOf(listing.err), ElementsAre(warning));
    // The good record is still listed beside the warning.
    EXPECT_EQ(linesOf(listing.out).size(), 1u);

    dir.write("scan/other.com", Eicar);
    ASSERT_EQ(run({"--karantina", dir / "scan"}).exitCode, 1);
    // The new record goes behind the old text, which stays the same byte for byte, the unreadable
    // line included.
    EXPECT_TRUE(readFileBytes(records).starts_with(text));
    const auto restored = run({"--pulihkan", "eicar.com_vir", "other.com_vir"});
    // For a restore the unreadable line is only a warning; the exit code speaks for the files that
    // were named.
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_THAT(linesOf(restored.err), ElementsAre(warning));
    // Both restored files take their records with them. The heading and the unreadable line are
    // all that remains.
    EXPECT_EQ(readFileBytes(records), "# trelin-karantina 1\n" + odd);
}

// A record edited by hand to name the record file itself, or an origin relative to the current
// folder, is never acted on; --ke for a file of known origin is where it goes.
TEST_F(TrelinScanQuarantine, HandEditedRecordsAreRefusedAndKeIsNeverIgnored) {
    dir.write("scan/eicar.com", Eicar);
    quarantineTree();
    const auto records = quarantine() + "/Catatan-Karantina.txt";
    // This file does exist, so the restore below can fail only because of the origin in its
    // record.
    dir.write("home/Karantina/relative.exe_vir", "relative");
    {
        std::ofstream(records, std::ios::app | std::ios::binary)
            << "Catatan-Karantina.txt\t" << dir / "stolen.txt"
            << "\tV\t1\t0\t644\t0\t0\t0\t2025-12-14T14:08:37Z\n"
            << "relative.exe_vir\tsub/relative.exe\tV\t8\t0\t755\t0\t0\t0\t2025-12-14T14:08:37Z\n";
    }
    // Both added records are faulty, and each is reported with its own line number although the
    // command names only one of them.
    const auto selfNamed = run({"--pulihkan", "Catatan-Karantina.txt"});
    EXPECT_EQ(selfNamed.exitCode, 2);
    EXPECT_THAT(selfNamed.err, HasSubstr("Catatan-Karantina.txt: tidak ada di karantina"));
    EXPECT_THAT(selfNamed.err, HasSubstr("baris 3: nama 'Catatan-Karantina.txt' bukan file"));
    EXPECT_THAT(selfNamed.err, HasSubstr("baris 4: asal 'sub/relative.exe' bukan jalur lengkap"));
    EXPECT_FALSE(fs::exists(dir / "stolen.txt"));

    const auto work = dir.makeFolder("work");
    // A relative origin would be resolved against this folder, so a restore that accepted it would
    // create work/sub, which is checked below.
    options.workingFolder = work;
    const auto relative = run({"--pulihkan", "relative.exe_vir"});
    // With its origin refused, the file is treated like one that has no record: exit code 3, and
    // it stays until --ke names a folder.
    EXPECT_EQ(relative.exitCode, 3);
    EXPECT_THAT(relative.err, HasSubstr("asal tidak diketahui"));
    EXPECT_FALSE(fs::exists(work + "/sub"));

    const auto elsewhere = dir.makeFolder("elsewhere");
    // The origin in this record is good, so the test shows that --ke takes precedence over it; the
    // file must not appear in scan/ as well.
    const auto known = run({"--pulihkan", "eicar.com_vir", "--ke", elsewhere});
    EXPECT_EQ(known.exitCode, 0) << known.err;
    EXPECT_THAT(known.out, HasSubstr("dipulihkan ke '" + elsewhere + "/eicar.com'"));
    EXPECT_EQ(readFileBytes(elsewhere + "/eicar.com"), Eicar);
    EXPECT_FALSE(fs::exists(dir / "scan/eicar.com"));
}

// Ctrl-C (or SIGTERM, SIGHUP) during a restore finishes the file at hand: every file is then
// either back with its permissions or still quarantined with its record.
TEST_F(TrelinScanQuarantine, ASignalDuringARestoreFinishesTheFileAtHand) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        constexpr int Files = 200;
        std::vector<std::string> names;
        for (int i = 0; i < Files; ++i) {
            const auto path = dir.write(joined("scan/tool", std::to_string(i), ".exe"), Eicar);
            ASSERT_EQ(::chmod(path.c_str(), 0751), 0);
            // The names differ within a round, so none gets a ".1" and each quarantine name can be
            // written down beforehand.
            names.push_back(joined("tool", std::to_string(i), ".exe_vir"));
        }
        quarantineTree();
        std::vector<std::string> arguments{"--pulihkan"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        // 200 lines that each name a path are more than 4096 bytes hold, so the restore blocks on
        // its output with files still to do. That fixes the moment of the signal without racing
        // the process.
        RunOptions small = options;
        small.stdoutPipeSize = 4096;
        ScanRun restore(arguments, small);
        ASSERT_TRUE(restore.waitUntilBlockedWritingStdout());
        ASSERT_TRUE(restore.signalAndWaitUntilTaken(signal));
        const auto result = restore.finish();
        ASSERT_TRUE(result.exited) << "ended by signal " << result.signal;
        // Files that were asked for are still in the quarantine, so the exit code is 3, whichever
        // signal came.
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_THAT(
            linesOf(result.err),
            ElementsAre(MatchesRegex("trelin-scan: dihentikan; [0-9]+ file tidak dipulihkan")));
        const auto listing = run({"--daftar-karantina"});
        EXPECT_EQ(listing.exitCode, 0) << listing.err;
        const auto left = linesOf(listing.out);
        // Some files left but not all of them: the signal did arrive in the middle of the work.
        EXPECT_GT(left.size(), 0u);
        EXPECT_LT(left.size(), static_cast<std::size_t>(Files));
        int back = 0;
        for (int i = 0; i < Files; ++i) {
            const auto path = dir / joined("scan/tool", std::to_string(i), ".exe");
            if (fs::exists(path)) {
                ++back;
                // A file that is back must have its mode as well, so the stop may not fall between
                // moving it and setting its permissions.
                EXPECT_EQ(trelin::testing::fileMode(path), 0751u) << path;
            } else {
                EXPECT_TRUE(fs::exists(quarantine() + "/" + names[static_cast<std::size_t>(i)]))
                    << path << " is nowhere";
            }
        }
        // Each file counts once. With 35 back, 165 must be listed; a larger sum would mean a
        // record left behind for a restored file, a smaller one a file without a place.
        EXPECT_EQ(static_cast<std::size_t>(back) + left.size(), static_cast<std::size_t>(Files));
        // The next signal starts from nothing. Leftovers in the quarantine would give its files a
        // ".1" and break the expected names.
        fs::remove_all(dir / "scan");
        fs::remove_all(quarantine());
    }
}

} // namespace
