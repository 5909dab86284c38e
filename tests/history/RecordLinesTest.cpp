// The record's lines: what is written reads back as it was, whatever bytes its names hold, and
// a damaged or cut record is read as far as it is sound.

#include "history/RecordLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trelin::history {
namespace {

view::DetectionRow detection(std::string virus, std::string path, std::uint64_t size,
                             std::string remark = {}, std::string archive = {}) {
    view::DetectionRow row;
    row.virusName = std::move(virus);
    row.path = std::move(path);
    row.size = size;
    row.remark = std::move(remark);
    row.archive = std::move(archive);
    return row;
}

bool sameRow(const view::DetectionRow& a, const view::DetectionRow& b) {
    return a.virusName == b.virusName && a.path == b.path && a.size == b.size &&
           a.remark == b.remark && a.archive == b.archive;
}

struct Names {
    const char* what;
    std::string folder;
    std::string path;
    std::string virus;
    std::string reason;
};

void PrintTo(const Names& names, std::ostream* out) {
    *out << names.what;
}

class RecordLinesRoundTrip : public ::testing::TestWithParam<Names> {};

// Every byte of a name survives: UTF-8 as text, anything else as hexadecimal.
TEST_P(RecordLinesRoundTrip, ReadsBackEveryFieldAsWritten) {
    const auto& names = GetParam();
    // Scanned with two more targets named: one as plain as can be, one the test's own path.
    ScanStart start{1766182380,
                    names.folder,
                    {"/srv/lain", names.path},
                    "trelin-scan",
                    names.folder + "/Trelin.db",
                    2026121901};
    ScanEnd end;
    end.ended = 1766182385;
    end.counted = 7;
    end.examined = 6;
    end.found = 2;
    end.membersExamined = 3;
    end.unreadable = 1;
    end.failedLookups = 4;
    end.elapsedSeconds = 5;
    end.outcome = Outcome::Found;
    end.outcomeText = "Pemeriksaan selesai, 2 virus ditemukan.";
    const auto first = detection(names.virus, names.path, 68, "MD5");
    const auto second =
        detection("EICAR", names.path + "//inner", 12, "di dalam arsip", names.path);
    const RecordedAction action{ActionKind::Quarantine, 1766182390, names.path, ActionResult::Done,
                                names.virus + "_vir"};
    const std::string text = startLine(start) + detectionLine(first) + detectionLine(second) +
                             unreadableLine({names.path + "/", names.reason}) + endLine(end) +
                             actionLine(action);

    const auto record = parseRecord(text, "20251219-221300-0000042-0");
    EXPECT_EQ(record.skippedLines, 0u) << text;
    EXPECT_EQ(record.summary.id, "20251219-221300-0000042-0");
    EXPECT_EQ(record.summary.started, start.started);
    EXPECT_EQ(record.summary.ended, end.ended);
    EXPECT_EQ(record.summary.folder, names.folder);
    EXPECT_EQ(record.summary.moreTargets, start.moreTargets);
    EXPECT_EQ(record.summary.examined, 6u);
    EXPECT_EQ(record.summary.found, 2u);
    EXPECT_EQ(record.summary.unreadable, 1u);
    EXPECT_EQ(record.summary.outcome, Outcome::Found);
    EXPECT_EQ(record.program, "trelin-scan");
    EXPECT_EQ(record.databasePath, start.databasePath);
    EXPECT_EQ(record.databaseVersion, 2026121901u);
    EXPECT_EQ(record.counted, 7u);
    EXPECT_EQ(record.membersExamined, 3u);
    EXPECT_EQ(record.failedLookups, 4u);
    EXPECT_EQ(record.elapsedSeconds, 5u);
    EXPECT_EQ(record.outcomeText, end.outcomeText);
    ASSERT_EQ(record.rows.size(), 2u);
    EXPECT_TRUE(sameRow(record.rows[0], first));
    EXPECT_TRUE(sameRow(record.rows[1], second));
    ASSERT_EQ(record.unreadable.size(), 1u);
    EXPECT_EQ(record.unreadable[0].path, names.path + "/");
    EXPECT_EQ(record.unreadable[0].reason, names.reason);
    EXPECT_THAT(record.actions, ::testing::ElementsAre(action));
    // One line each, whatever the names hold.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RecordLinesRoundTrip,
    ::testing::Values(
        Names{"Plain", "/srv/share", "/srv/share/eicar.com", "EICAR-Test-File", "akses ditolak"},
        Names{"Utf8", "/home/ani/Dokumen", "/home/ani/Dokumen/\xc3\xa9t\xc3\xa9 \xe2\x82\xac.exe",
              "V\xc3\xadrus", "akses ditolak"},
        Names{"NotUtf8", std::string("/tmp/\xff\xfe"), std::string("/tmp/\xff\xfe/bad\x80.exe"),
              std::string("V\xc0\xaf"), std::string("\xed\xa0\x80")},
        Names{"ControlBytes", "/tmp/a\tb", std::string("/tmp/a\tb/x\n\r\x1b[31m\x01\x7f", 19),
              "name\"with\\quotes", "line\nbreak"},
        Names{"Nul", std::string("/tmp/n\0ul", 9), std::string("/tmp/n\0ul/f", 11), "v", "r"}),
    [](const auto& names) { return std::string(names.param.what); });

TEST(RecordLines, ANameThatIsNoUtf8IsWrittenAsItsBytesInHexadecimal) {
    const std::string line = unreadableLine({"/tmp/\xff/", "akses ditolak"});
    EXPECT_THAT(line, ::testing::HasSubstr("\"path_hex\":\"2f746d702fff2f\""));
    EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("\"path\":")));
    EXPECT_THAT(line, ::testing::HasSubstr("\"alasan\":\"akses ditolak\""));
}

TEST(RecordLines, TimesAreWrittenInUtcAndReadBack) {
    for (const std::int64_t at : {std::int64_t{0}, std::int64_t{951782400} /* 2000-02-29 */,
                                  std::int64_t{1766182380}, std::int64_t{4102444799}}) {
        EXPECT_EQ(timeOfIso(isoTime(at)), at) << isoTime(at);
    }
    EXPECT_EQ(isoTime(951782400), "2000-02-29T00:00:00Z");
    EXPECT_EQ(isoTime(1766182380), "2025-12-19T22:13:00Z");
    for (const char* wrong :
         {"", "2025-12-19 22:13:00Z", "2025-13-19T22:13:00Z", "2025-12-19T24:00:00Z",
          "2025-12-19T22:13:00", "+025-12-19T22:13:00Z"}) {
        EXPECT_EQ(timeOfIso(wrong), std::nullopt) << wrong;
    }
}

// A record whose program was killed in the middle: the last line may be cut anywhere. Every
// whole line before it reads, and the record says the scan did not finish.
TEST(RecordLines, ARecordCutAnywhereReadsItsWholeLinesAndSaysItDidNotFinish) {
    const std::string start = startLine({1766182380, "/srv", {}, "trelin", "/db", 1});
    const std::string rows =
        detectionLine(detection("A", "/srv/a", 1)) + detectionLine(detection("B", "/srv/b", 2));
    ScanEnd end;
    end.ended = 1766182381;
    end.found = 2;
    end.outcome = Outcome::Found;
    const std::string last = endLine(end);
    for (std::size_t cut = 0; cut < last.size(); ++cut) {
        SCOPED_TRACE(cut);
        const auto record = parseRecord(start + rows + last.substr(0, cut), "r");
        EXPECT_EQ(record.summary.outcome, Outcome::Unfinished);
        EXPECT_FALSE(record.summary.finished());
        EXPECT_EQ(record.rows.size(), 2u);
        EXPECT_EQ(record.summary.found, 2u);
        EXPECT_EQ(record.summary.folder, "/srv");
        EXPECT_EQ(record.skippedLines, cut == 0 ? 0u : 1u);
    }
    const auto whole = parseRecord(start + rows + last, "r");
    EXPECT_EQ(whole.summary.outcome, Outcome::Found);
    EXPECT_TRUE(whole.summary.finished());
}

// Lines no program of ours writes are left out one by one, never taken for what they are not.
TEST(RecordLines, LinesOfNoUseAreSkippedAndTheRestRead) {
    const std::string good = detectionLine(detection("A", "/srv/a", 1));
    const std::vector<std::string> hostile{
        "not json",
        "[1,2,3]",
        "\"deteksi\"",
        "{}",
        R"({"type":5})",
        R"({"type":"lain"})",
        R"({"type":"deteksi","virus":"A","path":"/x"})",
        R"({"type":"deteksi","virus":"A","path":"/x","ukuran":-1})",
        R"({"type":"deteksi","virus":"A","path":"/x","ukuran":1.5})",
        R"({"type":"deteksi","virus":"A","path":"/x","ukuran":"1"})",
        R"({"type":"deteksi","virus":"A","path_hex":"zz","ukuran":1})",
        R"({"type":"deteksi","virus":"A","path_hex":"abc","ukuran":1})",
        R"({"type":"deteksi","virus":["A"],"path":"/x","ukuran":1})",
        R"({"type":"ringkasan","selesai":"kemarin","hasil":"bersih"})",
        R"({"type":"ringkasan","selesai":"2025-12-19T22:13:00Z","hasil":"baik"})",
        R"({"type":"tindakan","tindakan":"bakar","waktu":"2025-12-19T22:13:00Z","path":"/x","hasil":"berhasil"})",
        std::string(100000, '['),
        std::string(100000, '{'),
        "{\"type\":\"deteksi\",\"virus\":\"\xff\",\"path\":\"/x\",\"ukuran\":1}",
    };
    std::string text = startLine({1, "/srv", {}, "trelin", "/db", 1});
    for (const auto& line : hostile) {
        text += line + "\n" + good;
    }
    const auto record = parseRecord(text, "r");
    EXPECT_EQ(record.skippedLines, hostile.size());
    EXPECT_EQ(record.rows.size(), hostile.size());
    EXPECT_EQ(record.summary.outcome, Outcome::Unfinished);
}

} // namespace
} // namespace trelin::history
