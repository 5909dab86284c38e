// A detection row as one line of a report, as trelin-scan prints it.

#include "view/ReportLines.h"

#include <gtest/gtest.h>

using trelin::view::DetectionRow;

namespace {

TEST(FormatRow, KeepsEveryRowOnOneLine) {
    struct Case {
        DetectionRow row;
        std::string line;
    };
    const Case cases[] = {
        {{"EICAR-Test-File", "/h/a/eicar.com", 68, "", {}},
         "EICAR-Test-File\t/h/a/eicar.com\t68\t"},
        {{"Virus", "/h/a/x.exe", 4096, "Terinfeksi", {}}, "Virus\t/h/a/x.exe\t4096\tTerinfeksi"},
        {{"V", "/h/tab\there", 1, "", {}}, "V\t/h/tab\\there\t1\t"},
        {{"V", "/h/cr\rhere", 1, "", {}}, "V\t/h/cr\\rhere\t1\t"},
        {{"V", "/h/lf\nhere", 1, "", {}}, "V\t/h/lf\\nhere\t1\t"},
#ifdef _WIN32
        // the separator: no Windows name holds a backslash, so the path is written as it is
        {{"V", "C:\\h\\new\\x.exe", 1, "", {}}, "V\tC:\\h\\new\\x.exe\t1\t"},
#else
        {{"V", "/h/back\\slash", 1, "", {}}, "V\t/h/back\\\\slash\t1\t"},
        {{"V", "/h/\\n", 1, "", {}}, "V\t/h/\\\\n\t1\t"}, // a real backslash and n stay two bytes
        {{"V", "/h/\r\n\t\\", 1, "", {}}, "V\t/h/\\r\\n\\t\\\\\t1\t"},
#endif
        // every other byte as it is: UTF-8, bytes that are no UTF-8, other control bytes
        {{"V", "/h/caf\xc3\xa9 \xff\xfe\x01\x1b[K", 1, "", {}},
         "V\t/h/caf\xc3\xa9 \xff\xfe\x01\x1b[K\t1\t"},
        {{"V", std::string("/h/nul\0byte", 11), 1, "", {}},
         std::string("V\t/h/nul\0byte\t1\t", 16)},
        // 64-bit sizes are written whole
        {{"V", "/h/huge", (std::uint64_t{1} << 32) + 2, "", {}}, "V\t/h/huge\t4294967298\t"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trelin::view::formatRow(c.row), c.line) << c.row.path;
    }
}

} // namespace
