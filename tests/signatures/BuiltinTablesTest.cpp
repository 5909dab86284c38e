/*
 * Checks the decoding of hexadecimal text and the built-in signature tables, which are read at two
 * levels: raw colon-separated rows fetched by slot number, and decoded rows holding pattern bytes
 * and names. Raw slots count from 1 and run up to a closing "Selesai" row, while the decoded lists
 * count from 0 and leave that row out. Decoded rows are compared index by index, so their order
 * counts as much as their content.
 */
#include "signatures/BuiltinTables.h"

#include "signatures/HexToText.h"

#include <gtest/gtest.h>

namespace trelin::signatures {
namespace {

using namespace std::string_literals;

TEST(HexToText, DecodesPairsOfDigits) {
    struct Case {
        std::string_view hex;
        std::string bytes;
    };
    // Digits pair up from the left, so "414" gives 0x41 and then 0x04 from the digit left over.
    // The `s` suffix keeps zero bytes: without it "\x00\x41" would become an empty string.
    const Case cases[] = {
        {"4d45", "ME"},
        {"4D45", "ME"},
        {"414", "\x41\x04"s},
        {"", ""},
        {"00ff7F80", "\x00\xff\x7f\x80"s},
        {"0", "\x00"s},
        // A pair holding a character that is no digit counts the digits before it only.
        {"4G", "\x04"s},
        {"G4", "\x00"s},
        {"zz41", "\x00\x41"s},
    };
    for (const auto& [hex, bytes] : cases) {
        EXPECT_EQ(hexToText(hex), bytes) << '"' << hex << '"';
    }
}

TEST(BuiltinTables, VirusTableRows) {
    const std::string_view rows[] = {
        "CA68A137541AED769C3F:w32.service.exe:17920",
        "60AA606F4DD82135B73D:w32.Burmecia:100",
        "2C245947F84623478D28:w32.KSpoold:285184",
        "15e01040008d4dc88d55d851526a02:w32.TunggulKawung.C:175104",
        "78b5549268a94cfe224200fa6fa17aef:w32.Service.exe:17920",
        "e8b3b6fbff8945f033d2:w32.spooler:448000",
        "Selesai:Selesai:Selesai",
    };
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(virusSignatureAt(i), rows[i - 1]) << "row " << i;
    }
    // Slots 0 and 8 lie just outside the seven filled ones. Any slot without a row, negative ones
    // included, reads as empty text.
    for (const int i : {0, 8, 9, 1000, 1001, -1, 32767}) {
        EXPECT_EQ(virusSignatureAt(i), "") << "slot " << i;
    }
}

TEST(BuiltinTables, PackerAndCompilerTablesEndWithTheEndRow) {
    EXPECT_EQ(packerSignatureAt(1), "0000004d4557:MEW");
    EXPECT_EQ(packerSignatureAt(4), "89085045436f6d70616374:PECompact");
    EXPECT_EQ(packerSignatureAt(5), "Selesai:Selesai");
    EXPECT_EQ(compilerSignatureAt(1), "0000004d535642564d36302e444c4c000000:MS Visual Basic 6.0");
    EXPECT_EQ(compilerSignatureAt(4), "Selesai:Selesai");
    // The packer table's end row is in slot 5, so 6 is its first empty slot; the compiler table
    // ends in slot 4 and is empty from 5.
    for (const int i : {0, 6, 100, 101, -3}) {
        EXPECT_EQ(packerSignatureAt(i), "") << "slot " << i;
    }
    for (const int i : {0, 5, 100, 101, -3}) {
        EXPECT_EQ(compilerSignatureAt(i), "") << "slot " << i;
    }
}

TEST(BuiltinTables, VirusRowsDecoded) {
    struct Row {
        std::string_view name;
        std::int32_t size;
        std::size_t patternLength;
    };
    // `patternLength` counts decoded bytes, half the digits of the raw row: the 30 digits of the
    // fourth row make 15 bytes.
    const Row expected[] = {
        {"w32.service.exe", 17920, 10}, {"w32.Burmecia", 100, 10},
        {"w32.KSpoold", 285184, 10},    {"w32.TunggulKawung.C", 175104, 15},
        {"w32.Service.exe", 17920, 16}, {"w32.spooler", 448000, 10},
    };
    const auto& rows = virusSignatures();
    // Must stop the test on a mismatch, because the loop indexes `expected` by the size of `rows`.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].size, expected[i].size);
        EXPECT_EQ(rows[i].pattern.size(), expected[i].patternLength);
    }
    EXPECT_EQ(rows[0].pattern, "\xCA\x68\xA1\x37\x54\x1A\xED\x76\x9C\x3F"s);
    // Lowercase digits decode like uppercase ones.
    EXPECT_EQ(rows[3].pattern, "\x15\xE0\x10\x40\x00\x8D\x4D\xC8\x8D\x55\xD8\x51\x52\x6A\x02"s);
}

TEST(BuiltinTables, PackerAndCompilerRowsDecoded) {
    const std::vector<NamedPattern> packers = {
        {"\x00\x00\x00MEW"s, "MEW"},
        {"UPX!\x0C\x09"s, "UPX"},
        {"\xC0.aspack\x00"s, "Aspack"},
        {"\x89\x08PECompact"s, "PECompact"},
    };
    const auto& packerRows = packerSignatures();
    ASSERT_EQ(packerRows.size(), packers.size());
    for (std::size_t i = 0; i < packers.size(); ++i) {
        EXPECT_EQ(packerRows[i].pattern, packers[i].pattern) << packers[i].name;
        EXPECT_EQ(packerRows[i].name, packers[i].name);
    }

    const std::vector<NamedPattern> compilers = {
        {"\x00\x00\x00MSVBVM60.DLL\x00\x00\x00"s, "MS Visual Basic 6.0"},
        {"W\0e\0d\0\x03\0T\0h\0u\0\x03\0F\0r\0i\0\x03\0S\0a\0t"s, "Borland Delphi 7"},
        {"\x00\x00\x00\x00Microsoft Visual C++ Runtime"s, "MS Visual C++"},
    };
    const auto& compilerRows = compilerSignatures();
    ASSERT_EQ(compilerRows.size(), compilers.size());
    for (std::size_t i = 0; i < compilers.size(); ++i) {
        EXPECT_EQ(compilerRows[i].pattern, compilers[i].pattern) << compilers[i].name;
        EXPECT_EQ(compilerRows[i].name, compilers[i].name);
    }
    // The lengths count the zero bytes too: 3 + 12 + 3 = 18 for the first row, 15 two-byte units
    // less the final zero = 29 for the second, and 4 + 28 = 32 for the third.
    EXPECT_EQ(compilerRows[0].pattern.size(), 18u);
    EXPECT_EQ(compilerRows[1].pattern.size(), 29u);
    EXPECT_EQ(compilerRows[2].pattern.size(), 32u);
}

} // namespace
} // namespace trelin::signatures
