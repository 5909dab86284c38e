// The record file of the quarantine: what it keeps, and that it reads back exactly.

#include "response/QuarantineRecords.h"

#include <gtest/gtest.h>

using trelin::response::QuarantineRecord;
using trelin::response::RecordFile;
using trelin::response::recordLine;

namespace {

QuarantineRecord sample(std::string name, std::string original) {
    return {std::move(name),
            std::move(original),
            "EICAR-Test-File",
            68,
            "6851CF3C",
            0755,
            1000,
            100,
            1'700'000'000'123'456'789,
            1'765'721'317};
}

std::vector<QuarantineRecord> recordsOf(const RecordFile& file) {
    std::vector<QuarantineRecord> records;
    for (const auto& line : file.lines()) {
        if (line.record) {
            records.push_back(*line.record);
        }
    }
    return records;
}

TEST(QuarantineRecords, EveryFieldReadsBackExactlyWhateverBytesItHolds) {
    const std::vector<QuarantineRecord> records = {
        sample("eicar.com_vir", "/home/u/eicar.com"),
        // names that are not UTF-8, control bytes, TABs, backslashes and a name of 255 bytes
        sample("caf\xe9 \xff.exe_vir", "/srv/caf\xe9 \xff.exe"),
        sample("a\tb\nc\\d_vir", "/h/a\tb\nc\\d\x1b[K\x7f"),
        sample(std::string(251, 'n') + "_vir", "/h/" + std::string(255, 'n')),
        {"x_vir", "/x", "w32.A\tB", 0, "", 0, 0, 0, -5, 0},
    };
    RecordFile file;
    for (const auto& record : records) {
        file.add(record);
    }
    const std::string text = file.text();
    EXPECT_TRUE(text.starts_with("# trelin-karantina 1\n"));
    // One line per record, ten fields each: no byte of a field can break either.
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
        ++lines;
    }
    EXPECT_EQ(lines, records.size() + 1);
    const auto read = RecordFile::parse(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(recordsOf(*read), records);
    EXPECT_EQ(read->text(), text);
    EXPECT_NE(text.find("/home/u/eicar.com\tEICAR-Test-File\t68\t6851CF3C\t755\t1000\t100\t"
                        "1700000000123456789\t2025-12-14T14:08:37Z\n"),
              std::string::npos)
        << text;
}

TEST(QuarantineRecords, ReadsOnlyItsOwnFormat) {
    EXPECT_FALSE(RecordFile::parse(""));
    EXPECT_FALSE(RecordFile::parse("# trelin-karantina 2\n"));
    EXPECT_FALSE(RecordFile::parse("a_vir\t/a\n"));
    const auto bare = RecordFile::parse("# trelin-karantina 1");
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->lines().empty());
    // Written on Windows: the header and every line end with CR LF.
    const auto windows =
        RecordFile::parse("# trelin-karantina 1\r\n" + recordLine(sample("a_vir", "/a")) + "\r\n");
    ASSERT_TRUE(windows.has_value());
    EXPECT_EQ(recordsOf(*windows), std::vector<QuarantineRecord>{sample("a_vir", "/a")});
}

// A line this program cannot read (a hand edit, a field of a later version, a number beyond its
// range) is kept byte for byte through every rewrite, in its place, with its line number; only
// the lines of the records dropped go.
TEST(QuarantineRecords, EveryLineNotDroppedIsWrittenBackByteForByte) {
    const auto good = recordLine(sample("a_vir", "/a"));
    const auto other = recordLine(sample("b_vir", "/b"));
    struct Line {
        std::string text;
        bool readable;
    };
    const Line lines[] = {
        {good, true},
        {other + "\r", true}, // CR LF
        {other + "\tan eleventh field", false},
        {"c_vir\t/c\tV\t1\t0\t644\t4294967296\t0\t0\t2025-12-14T14:08:37Z", false},
        {"too\tfew\tfields", false},
        {"d_vir\t/d\tV\tten\t0\t644\t0\t0\t0\t2025-12-14T14:08:37Z", false},
        {"e_vir\t/e\tV\t1\t0\t644\t0\t0\t0\t2025-13-14T14:08:37Z", false},
        {"f_vir\t/f\\q\tV\t1\t0\t644\t0\t0\t0\t2025-12-14T14:08:37Z", false},
        {"", false},
        {"g_vir\t/caf\xe9\tV\t1\t0\t644\t0\t0\t0\t2025-12-14T14:08:37Z\r", true},
    };
    std::string text = "# trelin-karantina 1\r\n";
    for (const auto& line : lines) {
        text.append(line.text).push_back('\n');
    }
    auto file = RecordFile::parse(text);
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->lines().size(), std::size(lines));
    for (std::size_t at = 0; at < std::size(lines); ++at) {
        SCOPED_TRACE(lines[at].text);
        EXPECT_EQ(file->lines()[at].number, at + 2);
        EXPECT_EQ(file->lines()[at].text, lines[at].text);
        EXPECT_EQ(file->lines()[at].record.has_value(), lines[at].readable);
    }
    EXPECT_EQ(file->text(), text);

    // The first record goes and a new one comes: everything else stays as it was.
    file->dropLine(0);
    file->add(sample("h_vir", "/h"));
    const std::string expected = text.substr(0, text.find('\n') + 1) +
                                 text.substr(text.find('\n') + good.size() + 2) +
                                 recordLine(sample("h_vir", "/h")) + "\n";
    EXPECT_EQ(file->text(), expected);
}

TEST(QuarantineRecords, TimesAreIsoInUtc) {
    using trelin::response::isoTime;
    using trelin::response::parseIsoTime;
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{0, "1970-01-01T00:00:00Z"},
                 {951782400, "2000-02-29T00:00:00Z"},
                 {1765721317, "2025-12-14T14:08:37Z"},
                 {4102444799, "2099-12-31T23:59:59Z"}};
    for (const auto& c : cases) {
        EXPECT_EQ(isoTime(c.seconds), c.text);
        EXPECT_EQ(parseIsoTime(c.text), c.seconds) << c.text;
    }
    for (const char* bad : {"2025-02-30T00:00:00Z", "2025-12-14 14:08:37Z", "2025-12-14T24:00:00Z",
                            "2025-12-14T14:08:37", ""}) {
        EXPECT_EQ(parseIsoTime(bad), std::nullopt) << bad;
    }
}

} // namespace
