// The reports made of a record: the plain text a user reads (names escaped, an unfinished scan
// never called clean) and the CSV a spreadsheet opens (fields quoted, no formula run).

#include "history/ReportText.h"

#include "history/RecordLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trelin::history {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Checks how a scan record is rendered as a plain report, as a one-line history entry and as CSV.
// The record built here has escape, bell, carriage return and newline bytes in its names; most
// tests start from a fresh copy and change the fields they need. The two text forms must show
// those bytes as visible escapes, while the CSV must keep them unchanged, so its output is parsed
// back into fields before it is compared. The unfinished scan takes another path: its record is
// parsed from lines that lack an end.
ScanRecord hostileRecord() {
    ScanRecord record;
    record.summary.id = "20251219-221300-0000042-0";
    record.summary.started = 1766182380;
    record.summary.ended = 1766182385;
    record.summary.folder = "/srv/a\x1b]0;judul\x07";
    record.summary.examined = 9;
    record.summary.found = 1;
    record.summary.unreadable = 1;
    record.summary.outcome = Outcome::Found;
    record.program = "trelin-scan";
    record.databasePath = "/usr/share/trelin/Trelin.db";
    record.databaseVersion = 2025121901;
    record.counted = 10;
    record.elapsedSeconds = 3725;
    record.outcomeText = "Pemeriksaan selesai, 1 virus ditemukan. 1 tidak dapat dibaca.";
    view::DetectionRow row;
    row.virusName = "EICAR-Test-File";
    row.path = "/srv/a\x1b]0;judul\x07/x\ny.com";
    row.size = 68;
    record.rows.push_back(row);
    record.unreadable.push_back({"/srv/a\x1b]0;judul\x07/tutup\r/", "akses ditolak"});
    record.actions.push_back(
        {ActionKind::Quarantine, 1766182390, row.path, ActionResult::Done, "x\ny.com_vir"});
    record.actions.push_back(
        {ActionKind::Quarantine, 1766182390, "/srv/b.exe", ActionResult::Changed, ""});
    return record;
}

TEST(ReportText, SaysEverythingTheRecordHoldsWithEveryControlByteEscaped) {
    const auto text = reportText(hostileRecord());
    // Each part spans whole lines with their breaks, so labels, column order and neighbouring
    // lines are fixed along with the values. The elapsed time comes from its own field: 3725
    // seconds gives 01:02:05, although start and end lie five seconds apart.
    for (const char* part :
         {"Mulai    : 2025-12-19 22:13:00 UTC\n", "Selesai  : 2025-12-19 22:13:05 UTC\n",
          "Folder   : /srv/a\\x1B]0;judul\\x07\n",
          "Database : /usr/share/trelin/Trelin.db (versi 2025121901)\n",
          "Virus ditemukan: 1\nEICAR-Test-File\t/srv/a\\x1B]0;judul\\x07/x\\ny.com\t68\t\n",
          "Tidak dapat dibaca: 1\n/srv/a\\x1B]0;judul\\x07/tutup\\r/: akses ditolak\n",
          "File Diperiksa : 9\nTotal File : 10\nVirus Ditemukan : 1\nElapsed : 01:02:05\n"
          "Pemeriksaan selesai, 1 virus ditemukan. 1 tidak dapat dibaca.\n",
          "Tindakan:\n2025-12-19 22:13:10 UTC\tKarantina\t/srv/a\\x1B]0;judul\\x07/x\\ny.com\t"
          "dikarantina sebagai x\\ny.com_vir\n",
          "\tKarantina\t/srv/b.exe\tberubah sejak diperiksa, dibiarkan\n"}) {
        EXPECT_THAT(text, HasSubstr(part));
    }
    // Newline is left out because the report ends its own lines with it. That a newline within a
    // name is escaped shows in the "x\\ny.com" parts above.
    for (const char control : {'\x1b', '\x07', '\r'}) {
        EXPECT_EQ(text.find(control), std::string::npos) << static_cast<int>(control);
    }
}

TEST(ReportText, AScanThatNeverFinishedIsSaidToBeUnfinishedNeverClean) {
    // There is no end line, as when a scan is cut short after its first unreadable folder.
    const std::string lines = startLine({1766182380, "/srv", {}, "trelin", "/db", 1}) +
                              unreadableLine({"/srv/x", "akses ditolak"});
    const auto record = parseRecord(lines, "r");
    const auto text = reportText(record);
    EXPECT_THAT(text, HasSubstr("Selesai  : tidak selesai"));
    EXPECT_THAT(text, HasSubstr("pemeriksaan tidak selesai"));
    EXPECT_THAT(text, HasSubstr("/srv/x: akses ditolak"));
    // The match is case-sensitive and needs the words side by side, so the required "pemeriksaan
    // tidak selesai" does not trip the check for "Pemeriksaan selesai".
    EXPECT_THAT(text, Not(HasSubstr("tak ada virus")));
    EXPECT_THAT(text, Not(HasSubstr("Pemeriksaan selesai")));
    // The number examined is unknown without an end line and shows as "?", not as 0. The
    // unreadable count can still be given, because it follows from the lines that are there.
    EXPECT_THAT(summaryLineText(record.summary),
                ::testing::EndsWith("\tdiperiksa ?\tditemukan 0\ttidak dapat dibaca 1\ttidak "
                                    "selesai"));
}

TEST(ReportText, TheHistoryLineNamesTheScanOnOneLine) {
    auto summary = hostileRecord().summary;
    EXPECT_EQ(summaryLineText(summary),
              "20251219-221300-0000042-0\t2025-12-19 22:13:00 UTC\t/srv/a\\x1B]0;judul\\x07\t"
              "diperiksa 9\tditemukan 1\ttidak dapat dibaca 1\tditemukan");
    // A scan of several named folders and files counts the others after the first.
    auto several = summary;
    // Two further targets give "(+2)" in the history line. The second holds a newline, which must
    // not break the report's list of folders.
    several.moreTargets = {"/srv/b", "/srv/c\n.exe"};
    EXPECT_THAT(summaryLineText(several),
                HasSubstr("\t/srv/a\\x1B]0;judul\\x07 (+2)\tdiperiksa 9"));
    ScanRecord record;
    record.summary = several;
    // The report names each target on its own line, indented by 11 spaces, the width of "Folder
    // : ", so the paths stand in one column.
    EXPECT_THAT(reportText(record),
                HasSubstr("Folder   : /srv/a\\x1B]0;judul\\x07\n           /srv/b\n"
                          "           /srv/c\\n.exe\n"));
    for (const auto& [outcome, words] :
         std::vector<std::pair<Outcome, std::string>>{{Outcome::Clean, "bersih"},
                                                      {Outcome::Incomplete, "tidak lengkap"},
                                                      {Outcome::Stopped, "dihentikan"}}) {
        summary.outcome = outcome;
        // The tab in front makes the word the whole last field, so a longer text that merely ends
        // in it would fail.
        EXPECT_THAT(summaryLineText(summary), ::testing::EndsWith("\t" + words));
    }
}

// Splits CSV text into its records and fields as RFC 4180 reads them.
std::vector<std::vector<std::string>> csvRecords(const std::string& text) {
    // Starts with one record holding one empty field, so there is always a last field to append
    // to. For example, "a""b",c and a CRLF give the fields a"b and c.
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Must be tested before the closing quote: inside quotes a doubled quote stands for
            // one character, and the extra step skips its second half.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                records.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                records.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // Commas and line ends count as separators only outside quotes; within them they are
            // added to the field as data.
            records.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            records.emplace_back(1);
        } else {
            records.back().back() += c;
        }
    }
    // The final CRLF has already opened an empty record, which is dropped here. If the text did
    // not end in CRLF, a real record would be lost and the count in the test below would be wrong.
    records.pop_back(); // after the last CRLF
    return records;
}

TEST(ReportCsv, EachItemIsOneRecordWithItsExactBytesAndNoFormula) {
    auto record = hostileRecord();
    // Holds quotes, a comma and a CRLF, so it survives as one field only if it is quoted and its
    // quotes are doubled. The leading "=" also calls for the apostrophe that makes a spreadsheet
    // take it as text.
    record.rows[0].path = "=HYPERLINK(\"x\"),\r\n/b";
    record.rows[0].virusName = "+1";
    // The byte 0xff is never valid in UTF-8 and must come through unaltered, behind the apostrophe
    // that the leading "-" calls for.
    record.unreadable[0].path = "-2@/\xff";
    const auto rows = csvRecords(reportCsv(record));
    // One each for the header, start, detection, unreadable path and end, plus two actions, makes
    // seven. A CRLF in a path taken for a record end would raise the number. The assertion stops
    // the test here, before rows are read by index.
    ASSERT_EQ(rows.size(), 7u) << "header, start, row, unreadable, end, two actions";
    for (const auto& fields : rows) {
        EXPECT_EQ(fields.size(), 8u);
    }
    EXPECT_EQ(rows[0][0], "jenis");
    EXPECT_EQ(rows[1][0], "mulai");
    // The control bytes stand here as they are, unlike in the text report, which writes them as
    // \\x1B and \\x07.
    EXPECT_EQ(rows[1][1], "/srv/a\x1b]0;judul\x07");
    EXPECT_EQ(rows[2][0], "deteksi");
    EXPECT_EQ(rows[2][1], "'=HYPERLINK(\"x\"),\r\n/b");
    EXPECT_EQ(rows[2][2], "'+1");
    EXPECT_EQ(rows[2][3], "68");
    EXPECT_EQ(rows[3][0], "tak_terbaca");
    EXPECT_EQ(rows[3][1], "'-2@/\xff");
    EXPECT_EQ(rows[4][0], "ringkasan");
    EXPECT_EQ(rows[4][5], "ditemukan");
    EXPECT_EQ(rows[5][0], "tindakan");
    EXPECT_EQ(rows[5][5], "dikarantina");
    // The name given in quarantine keeps its newline inside the field, so the action still takes
    // up one record.
    EXPECT_EQ(rows[5][7], "x\ny.com_vir");
}

} // namespace
} // namespace trelin::history
