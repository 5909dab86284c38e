// The record file of the quarantine: what it keeps, and that it reads back exactly.

#include "response/QuarantineRecords.h"

#include <gtest/gtest.h>

using trelin::response::decodeRecords;
using trelin::response::encodeRecords;
using trelin::response::QuarantineRecord;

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

TEST(QuarantineRecords, EveryFieldReadsBackExactlyWhateverBytesItHolds) {
    const std::vector<QuarantineRecord> records = {
        sample("eicar.com_vir", "/home/u/eicar.com"),
        // names that are not UTF-8, control bytes, TABs, backslashes and a name of 255 bytes
        sample("caf\xe9 \xff.exe_vir", "/srv/caf\xe9 \xff.exe"),
        sample("a\tb\nc\\d_vir", "/h/a\tb\nc\\d\x1b[K\x7f"),
        sample(std::string(251, 'n') + "_vir", "/h/" + std::string(255, 'n')),
        {"x_vir", "/x", "w32.A\tB", 0, "", 0, 0, 0, -5, 0},
    };
    const std::string text = encodeRecords(records);
    EXPECT_TRUE(text.starts_with("# trelin-karantina 1\n"));
    // One line per record, ten fields each: no byte of a field can break either.
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
        ++lines;
    }
    EXPECT_EQ(lines, records.size() + 1);
    EXPECT_EQ(decodeRecords(text), records);
    EXPECT_NE(text.find("/home/u/eicar.com\tEICAR-Test-File\t68\t6851CF3C\t755\t1000\t100\t"
                        "1700000000123456789\t2025-12-14T14:08:37Z\n"),
              std::string::npos)
        << text;
}

TEST(QuarantineRecords, ReadsOnlyItsOwnFormatAndSkipsWhatItCannotRead) {
    EXPECT_EQ(decodeRecords(""), std::nullopt);
    EXPECT_EQ(decodeRecords("# trelin-karantina 2\n"), std::nullopt);
    EXPECT_EQ(decodeRecords("a_vir\t/a\n"), std::nullopt);
    EXPECT_EQ(decodeRecords("# trelin-karantina 1"), std::vector<QuarantineRecord>{});

    const auto good = sample("a_vir", "/a");
    const std::string line = encodeRecords({good}).substr(21);
    const std::string text = "# trelin-karantina 1\n" + line + // kept
                             "too\tfew\tfields\n" +            // skipped
                             line +                            // the same name again: skipped
                             "b_vir\t/b\tV\tten\t0\t644\t0\t0\t0\t2025-12-14T14:08:37Z\n" +
                             "c_vir\t/c\tV\t1\t0\t644\t0\t0\t0\t2025-13-14T14:08:37Z\n" +
                             "d_vir\t/d\\q\tV\t1\t0\t644\t0\t0\t0\t2025-12-14T14:08:37Z\n";
    EXPECT_EQ(decodeRecords(text), std::vector<QuarantineRecord>{good});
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
