// A detection row as one line of a report, as trelin-scan prints it.

#include "view/ReportLines.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using trelin::view::DetectionRow;

namespace {

TEST(FormatRow, KeepsEveryRowOnOneLine) {
    struct Case {
        DetectionRow row;
        std::string line;
    };
    const Case cases[] = {
        {{"EICAR-Test-File", "/h/a/eicar.com", 68, "", {}, {}},
         "EICAR-Test-File\t/h/a/eicar.com\t68\t"},
        {{"Virus", "/h/a/x.exe", 4096, "Terinfeksi", {}, {}},
         "Virus\t/h/a/x.exe\t4096\tTerinfeksi"},
        {{"V", "/h/tab\there", 1, "", {}, {}}, "V\t/h/tab\\there\t1\t"},
        {{"V", "/h/cr\rhere", 1, "", {}, {}}, "V\t/h/cr\\rhere\t1\t"},
        {{"V", "/h/lf\nhere", 1, "", {}, {}}, "V\t/h/lf\\nhere\t1\t"},
#ifdef _WIN32
        // the separator: no Windows name holds a backslash, so the path is written as it is
        {{"V", "C:\\h\\new\\x.exe", 1, "", {}, {}}, "V\tC:\\h\\new\\x.exe\t1\t"},
#else
        {{"V", "/h/back\\slash", 1, "", {}, {}}, "V\t/h/back\\\\slash\t1\t"},
        {{"V", "/h/\\n", 1, "", {}, {}},
         "V\t/h/\\\\n\t1\t"}, // a real backslash and n stay two bytes
        {{"V", "/h/\r\n\t\\", 1, "", {}, {}}, "V\t/h/\\r\\n\\t\\\\\t1\t"},
#endif
        // other control bytes as \xHH, so nothing in a name can command a terminal; UTF-8
        // and bytes that are no UTF-8 as they are
        {{"V", "/h/caf\xc3\xa9 \xff\xfe\x01\x1b[K\x07\x7f", 1, "", {}, {}},
         "V\t/h/caf\xc3\xa9 \xff\xfe\\x01\\x1B[K\\x07\\x7F\t1\t"},
        {{"V", std::string("/h/nul\0byte", 11), 1, "", {}, {}}, "V\t/h/nul\\x00byte\t1\t"},
        // the name and the remark are escaped alike: a TAB in a name would make five fields
        {{"w32.A\tB\x1b]0;x\x07", "/h/a", 1, "r\nx", {}, {}},
         "w32.A\\tB\\x1B]0;x\\x07\t/h/a\t1\tr\\nx"},
        // 64-bit sizes are written whole
        {{"V", "/h/huge", (std::uint64_t{1} << 32) + 2, "", {}, {}}, "V\t/h/huge\t4294967298\t"},
    };
    for (const auto& c : cases) {
        const auto line = trelin::view::formatRow(c.row);
        EXPECT_EQ(line, c.line) << c.row.path;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << c.row.path;
    }
}

// A plain scan closes with its five lines; the skipped entries add one only when there are any.
TEST(SummaryLines, TheSkippedLineComesOnlyWhenEntriesWereSkipped) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(trelin::view::summaryLines(3, 4, 1, "Elapsed : 00:00:01", "selesai"),
              (Lines{"File Diperiksa : 3", "Total File : 4", "Virus Ditemukan : 1",
                     "Elapsed : 00:00:01", "selesai"}));
    EXPECT_EQ(trelin::view::summaryLines(3, 4, 1, "Elapsed : 00:00:01", "selesai", 0),
              trelin::view::summaryLines(3, 4, 1, "Elapsed : 00:00:01", "selesai"));
    EXPECT_EQ(trelin::view::summaryLines(0, 0, 0, "Elapsed : 00:00:00", "selesai", 12),
              (Lines{"File Diperiksa : 0", "Total File : 0", "Virus Ditemukan : 0", "Dilewati : 12",
                     "Elapsed : 00:00:00", "selesai"}));
}

} // namespace
