// trelin-scan's records run as a real process: --json read by Python's json line by line, the
// record each scan leaves, --riwayat listing and showing them, --log appending the report.

#include "ScanRun.h"
#include "support/Eicar.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using trelin::testing::Eicar;
using trelin::testing::linesOf;
using trelin::testing::namesIn;
using trelin::testing::RunOptions;
using trelin::testing::RunResult;
using trelin::testing::runScan;
using trelin::testing::TempDir;

// A gzip stream cut short: an archive that cannot be read to its end, so an unreadable entry
// whoever runs the scan.
const std::string DamagedGzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbagegarbage", 24);

// Two digits for each byte, as Python's hex() writes them. The casts matter where char is signed:
// a byte such as 0xff would be negative and index outside Digits.
std::string hexOf(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        static constexpr char Digits[] = "0123456789abcdef";
        text += Digits[static_cast<unsigned char>(c) >> 4];
        text += Digits[static_cast<unsigned char>(c) & 15];
    }
    return text;
}

// Each line of `file` parsed by Python's json on its own, as "TYPE PATH-IN-HEX FIELDS", the path
// taken from "path" (UTF-8) or "path_hex"; "-" for none. Fails the test when a line does not
// parse.
std::vector<std::string> parsedByPython(const TempDir& dir, const std::string& file) {
    // The script splits on the newline byte and drops the piece after the last one, so every
    // record must end in a newline to be seen. Decoding is strict: a path that is not UTF-8 must
    // arrive as "path_hex", or the script fails. A raw string keeps the backslash in "\n" for
    // Python.
    const std::string script = dir.write("read.py", R"(import json, sys
for line in open(sys.argv[1], "rb").read().split(b"\n")[:-1]:
    item = json.loads(line.decode("utf-8"))
    if "path" in item:
        path = item["path"].encode("utf-8").hex()
    elif "path_hex" in item:
        path = bytes.fromhex(item["path_hex"]).hex()
    else:
        path = "-"
    keys = ",".join(sorted(k for k in item if k not in ("type", "path", "path_hex")))
    print(item["type"], path, keys, item.get("hasil", "-"), item.get("nama_karantina", "-"))
)");
    const std::string out = dir / "parsed.txt";
    // The shell returns the script's status, so an exception in Python shows up here as a value
    // other than 0. The single quotes keep the paths whole.
    const int status =
        std::system(("python3 '" + script + "' '" + file + "' > '" + out + "'").c_str());
    EXPECT_EQ(status, 0) << "a line Python's json cannot read";
    return linesOf(trelin::testing::readFileBytes(out));
}

// The key lists are in alphabetical order because the reader sorts them. The type and the path are
// left out, since it prints those in columns of their own.
const std::string StartKeys = "database,folder,mulai,program,versi,versi_database";
const std::string RowKeys = "keterangan,ukuran,virus";
const std::string UnreadableKeys = "alasan";
const std::string EndKeys =
    "anggota_arsip,dihitung,diperiksa,ditemukan,gagal_cari,hasil,lama_detik,pesan,selesai,"
    "tak_terbaca";
const std::string ActionKeys = "hasil,tindakan,waktu";
const std::string QuarantineKeys = "hasil,nama_karantina,tindakan,waktu";
// The keys of a line without "hasil", as the reader prints them.
std::string plain(const std::string& keys) {
    // The two dashes stand for the columns "hasil" and "nama_karantina", which the reader prints
    // for every line.
    return keys + " - -";
}
// The summary has "hasil" among its keys and its value in the column after them, but no quarantine
// name.
std::string ended(const std::string& outcome) {
    return EndKeys + " " + outcome + " -";
}

// One tree, the options to scan it with, and the lines that must come out. In a line the parts are
// type, relative name and the rest as the reader prints it; an empty name means the line carries
// no path.
struct JsonCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files; // below scan/
    std::vector<std::string> arguments;                     // before the folder
    int exitCode;
    // After "mulai": the lines expected, a path as the relative name below scan/.
    std::vector<std::tuple<std::string, std::string, std::string>> lines;
};

// GoogleTest finds this by the type of its argument and uses it in messages, which then show the
// label and not the raw bytes of the paths.
void PrintTo(const JsonCase& c, std::ostream* out) {
    *out << c.label;
}

class TrelinScanJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(TrelinScanJson, EveryLineIsOneJsonObjectOfItsTypeWithEveryByteOfItsPath) {
    const auto& c = GetParam();
    TempDir dir;
    dir.makeFolder("scan");
    for (const auto& [name, content] : c.files) {
        dir.write("scan/" + name, content);
    }
    RunOptions options;
    // The quarantine goes below HOME and the scan's record below XDG_STATE_HOME, both inside the
    // temporary folder.
    options.environment = {{"HOME", dir.makeFolder("home")}, {"XDG_STATE_HOME", dir / "state"}};
    options.stdoutFile = dir.write("out.jsonl", "");
    auto arguments = c.arguments;
    // The finished command line is --json, the options of the case, then the folder. The arguments
    // are copied first because the parameter is const.
    arguments.insert(arguments.begin(), "--json");
    arguments.push_back(dir / "scan");
    const auto run = runScan(arguments, options);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;

    std::vector<std::string> wanted{"mulai - " + plain(StartKeys)};
    for (const auto& [type, name, keys] : c.lines) {
        // The program writes full paths, so the relative name is completed before it is turned
        // into hex. Comparing hex keeps line breaks and bytes outside UTF-8 from disturbing the
        // line-by-line comparison.
        wanted.push_back(type + " " + (name.empty() ? "-" : hexOf(dir / ("scan/" + name))) + " " +
                         keys);
    }
    const auto parsed = parsedByPython(dir, dir / "out.jsonl");
    // The order counts too: detections and unreadable files come before the summary, and what was
    // done to a file comes after it.
    EXPECT_THAT(parsed, ElementsAreArray(wanted));

    // The record the scan left holds the very same lines.
    const auto records = namesIn(dir / "state/trelin/riwayat");
    // One scan leaves one record, also when it deleted or quarantined something afterwards.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(trelin::testing::readFileBytes(dir / ("state/trelin/riwayat/" + records[0])),
              trelin::testing::readFileBytes(dir / "out.jsonl"));
}

// An unreadable file alone makes the outcome "tidak_lengkap" with exit code 2. Together with a
// detection, as in NotUtf8, the detection decides: "ditemukan" and 1. Names with such bytes are
// the reason the paths are compared in hex.
INSTANTIATE_TEST_SUITE_P(
    Trees, TrelinScanJson,
    ::testing::Values(
        JsonCase{"Clean", {{"a.txt", "hello"}}, {}, 0, {{"ringkasan", "", ended("bersih")}}},
        JsonCase{
            "Found",
            {{"a.txt", "hello"}, {"sub/eicar.com", Eicar}},
            {},
            1,
            {{"deteksi", "sub/eicar.com", plain(RowKeys)}, {"ringkasan", "", ended("ditemukan")}}},
        JsonCase{"Unreadable",
                 {{"x.gz", DamagedGzip}},
                 {},
                 2,
                 {{"tak_terbaca", "x.gz", plain(UnreadableKeys)},
                  {"ringkasan", "", ended("tidak_lengkap")}}},
        JsonCase{"NotUtf8",
                 {{"\xff\xfe.com", Eicar}, {"d\x80/x.gz", DamagedGzip}},
                 {},
                 1,
                 {{"deteksi", "\xff\xfe.com", plain(RowKeys)},
                  {"tak_terbaca", "d\x80/x.gz", plain(UnreadableKeys)},
                  {"ringkasan", "", ended("ditemukan")}}},
        JsonCase{"ControlBytes",
                 {{"a\nb\x1b[2J\t\"\\.com", Eicar}},
                 {},
                 1,
                 {{"deteksi", "a\nb\x1b[2J\t\"\\.com", plain(RowKeys)},
                  {"ringkasan", "", ended("ditemukan")}}},
        JsonCase{"Deleted",
                 {{"eicar.com", Eicar}},
                 {"--hapus"},
                 1,
                 {{"deteksi", "eicar.com", plain(RowKeys)},
                  {"ringkasan", "", ended("ditemukan")},
                  {"tindakan", "eicar.com", ActionKeys + " berhasil -"}}},
        JsonCase{"Quarantined",
                 {{"eicar.com", Eicar}},
                 {"--karantina"},
                 1,
                 {{"deteksi", "eicar.com", plain(RowKeys)},
                  {"ringkasan", "", ended("ditemukan")},
                  {"tindakan", "eicar.com", QuarantineKeys + " berhasil eicar.com_vir"}}}),
    [](const auto& trees) { return std::string(trees.param.label); });

// Scans and later commands share one state folder, so --riwayat sees the records that earlier
// scans of the same test left. scan() appends the folder to its arguments, run() passes them on as
// they are.
class TrelinScanRecords : public ::testing::Test {
protected:
    RunResult scan(std::vector<std::string> arguments) {
        arguments.push_back(dir / "scan");
        return runScan(arguments, options());
    }
    RunResult run(const std::vector<std::string>& arguments) {
        return runScan(arguments, options());
    }
    // Built anew for each command; only the folders behind the two variables carry anything from
    // one command to the next.
    RunOptions options() const {
        RunOptions options;
        options.environment = {{"HOME", dir / "home"}, {"XDG_STATE_HOME", dir / "state"}};
        return options;
    }

    TempDir dir;
};

TEST_F(TrelinScanRecords, RiwayatListsThePastScansAndShowsOneAsLogAppendedIt) {
    dir.write("scan/a.txt", "hello");
    // The first scan sees one file and the second two, which gives the two rows different counts
    // to be told apart by.
    ASSERT_EQ(scan({}).exitCode, 0);
    dir.write("scan/sub/eicar.com", Eicar);
    const std::string log = dir / "laporan.txt";
    const auto found = scan({"--log", log});
    ASSERT_EQ(found.exitCode, 1) << found.err;
#ifndef _WIN32
    // The report names the user's files, so a log that the program creates is readable and
    // writable by its owner alone.
    EXPECT_EQ(trelin::testing::fileMode(log), 0600u);
#endif

    const auto listed = run({"--riwayat"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    auto lines = linesOf(listed.out);
    ASSERT_EQ(lines.size(), 2u) << listed.out;
    // Both may have started in the same second: the order of those is the process numbers'.
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        // Puts the row of the scan with the detection first. For two rows with the same ending it
        // returns false, as std::sort requires of a comparison.
        return a.ends_with("\tditemukan") && !b.ends_with("\tditemukan");
    });
    const std::string folder = dir / "scan";
    EXPECT_THAT(lines[0], ::testing::MatchesRegex(
                              "[0-9]{8}-[0-9]{6}-[0-9]+-[0-9]+\t[-0-9]+ [:0-9]+ UTC\t.*"));
    EXPECT_THAT(lines[0], ::testing::EndsWith("\t" + folder +
                                              "\tdiperiksa 2\tditemukan 1\ttidak dapat "
                                              "dibaca 0\tditemukan"));
    EXPECT_THAT(lines[1], ::testing::EndsWith("\t" + folder +
                                              "\tdiperiksa 1\tditemukan 0\ttidak dapat "
                                              "dibaca 0\tbersih"));

    // The id is the first field of the row and is what --riwayat takes to show that record.
    const std::string newest = lines[0].substr(0, lines[0].find('\t'));
    const auto shown = run({"--riwayat", newest});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_THAT(shown.out, HasSubstr("Folder   : " + folder + "\n"));
    EXPECT_THAT(shown.out, HasSubstr("EICAR-Test-File\t" + folder + "/sub/eicar.com\t68\t\n"));
    EXPECT_THAT(shown.out, HasSubstr("Pemeriksaan selesai, 1 virus ditemukan.\n"));
    // The log holds the same text as the shown record, with one empty line behind it to separate
    // the next report.
    EXPECT_EQ(trelin::testing::readFileBytes(log), shown.out + "\n");

    // A second report is appended after the first.
    ASSERT_EQ(scan({"--log", log}).exitCode, 1);
    const auto logged = trelin::testing::readFileBytes(log);
    // The heading stands at the very start and once more further on, and the first report is
    // unchanged in front of the second.
    EXPECT_EQ(logged.find("Laporan Pemeriksaan"), 0u);
    EXPECT_NE(logged.find("Laporan Pemeriksaan", 1), std::string::npos);
    EXPECT_EQ(logged.substr(0, shown.out.size() + 1), shown.out + "\n");
}

TEST_F(TrelinScanRecords, AnIdThatNamesNoSingleRecordIsOneLineOnStderrAndExitTwo) {
    dir.write("scan/a.txt", "hello");
    ASSERT_EQ(scan({}).exitCode, 0);
    // Two records are needed for the last case: their ids begin with the year, so "2" fits both of
    // them.
    ASSERT_EQ(scan({}).exitCode, 0);
    // Three different refusals: text that cannot be an id is turned down as a name, a well-formed
    // beginning may match no record, and one that matches several is not resolved by picking one.
    for (const auto& [id, words] : std::vector<std::pair<std::string, std::string>>{
             {"../../etc/passwd", "bukan nama riwayat: ../../etc/passwd"},
             {"19990101", "riwayat tidak ditemukan: 19990101"},
             {"2", "lebih dari satu riwayat berawalan 2"}}) {
        const auto shown = run({"--riwayat", id});
        EXPECT_EQ(shown.exitCode, 2) << id;
        EXPECT_EQ(shown.out, "");
        EXPECT_THAT(linesOf(shown.err), ::testing::ElementsAre(HasSubstr(words)));
    }
}

TEST_F(TrelinScanRecords, ALogFileThatIsALinkOrNoFileIsRefusedBeforeTheScan) {
    dir.write("scan/eicar.com", Eicar);
    const std::string target = dir.write("elsewhere.txt", "kept");
    const std::string link = dir / "link.txt";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = dir / "fifo";
    // Opening a fifo for writing normally waits for a reader, and here there is none, so the
    // program has to refuse it without getting stuck.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& refused : {link, fifo, dir.makeFolder("folder")}) {
        SCOPED_TRACE(refused);
        // With --hapus a scan that started in spite of the bad log would delete eicar.com, which
        // the check after the loop would notice.
        const auto result = scan({"--hapus", "--log", refused});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(linesOf(result.err), ::testing::ElementsAre(HasSubstr("--log:")));
    }
    EXPECT_EQ(trelin::testing::readFileBytes(target), "kept");
    EXPECT_TRUE(trelin::testing::pathExists(dir / "scan/eicar.com")) << "nothing was deleted";
    // No record either: the log is checked before the scan begins, so there was nothing to record.
    EXPECT_FALSE(trelin::testing::pathExists(dir / "state/trelin/riwayat"));
}

TEST_F(TrelinScanRecords, ARefusedRecordFolderLeavesTheScanAsItIsWithOneWarning) {
    dir.write("scan/eicar.com", Eicar);
    dir.makeFolder("state/trelin");
    dir.makeFolder("elsewhere");
    // The record folder itself is the link here, pointing to a folder that exists and could be
    // written to.
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "state/trelin/riwayat").c_str()), 0);
    const auto result = scan({});
    // The exit code still speaks for the detection; a record that cannot be saved does not change
    // it.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(linesOf(result.out), ::testing::Contains(HasSubstr("EICAR-Test-File")));
    EXPECT_THAT(linesOf(result.err),
                ::testing::ElementsAre("trelin-scan: riwayat pemeriksaan tidak disimpan (folder "
                                       "riwayat berupa tautan): " +
                                       dir / "state/trelin/riwayat"));
    // Nothing was written through the link.
    EXPECT_THAT(namesIn(dir / "elsewhere"), ::testing::IsEmpty());
}

} // namespace
