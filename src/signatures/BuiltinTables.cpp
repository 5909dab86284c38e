/*
 * Holds the built-in pattern tables as text rows and turns them into decoded records. The three
 * lookups by index share one bounds check, and the table builders walk those lookups from index 1
 * until they meet the end row or an empty text. Each decoded table is built on the first call for
 * it and then kept for the rest of the program.
 */
#include "signatures/BuiltinTables.h"

#include "signatures/HexToText.h"

#include <array>
#include <charconv>
#include <functional>

namespace trelin::signatures {
namespace {

constexpr std::array<std::string_view, 7> VirusRows = {
    "CA68A137541AED769C3F:w32.service.exe:17920",
    "60AA606F4DD82135B73D:w32.Burmecia:100",
    "2C245947F84623478D28:w32.KSpoold:285184",
    "15e01040008d4dc88d55d851526a02:w32.TunggulKawung.C:175104",
    "78b5549268a94cfe224200fa6fa17aef:w32.Service.exe:17920",
    "e8b3b6fbff8945f033d2:w32.spooler:448000",
    VirusTableEndRow,
};

constexpr std::array<std::string_view, 5> PackerRows = {
    "0000004d4557:MEW",
    "555058210c09:UPX",
    "c02e61737061636b00:Aspack",
    "89085045436f6d70616374:PECompact",
    NameTableEndRow,
};

constexpr std::array<std::string_view, 4> CompilerRows = {
    "0000004d535642564d36302e444c4c000000:MS Visual Basic 6.0",
    "5700650064000300540068007500030046007200690003005300610074:Borland Delphi 7",
    "000000004d6963726f736f66742056697375616c20432b2b2052756e74696d65:MS Visual C++",
    NameTableEndRow,
};

// Index 1 maps to element 0. With the five packer rows, i = 5 gives the end row, while i = 0 and i
// = 6 give the empty text.
template <std::size_t N>
std::string_view rowAt(const std::array<std::string_view, N>& rows, int slots, int i) {
    // The test for i < 1 must come first: a negative i would turn into a huge number in the cast.
    if (i < 1 || i >= slots || static_cast<std::size_t>(i) > rows.size()) {
        return {};
    }
    return rows[static_cast<std::size_t>(i) - 1];
}

// Splits "a:b" at the first colon.
std::pair<std::string_view, std::string_view> splitAtColon(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return {text, {}};
    }
    return {text.substr(0, colon), text.substr(colon + 1)};
}

// Ends even if a table lacks its end row, because an index past the rows reads as empty.
std::vector<NamedPattern> namedPatterns(const std::function<std::string_view(int)>& rowAtIndex) {
    std::vector<NamedPattern> result;
    for (int i = 1;; ++i) {
        const auto row = rowAtIndex(i);
        if (row == NameTableEndRow || row.empty()) {
            return result;
        }
        const auto [pattern, name] = splitAtColon(row);
        result.push_back({hexToText(pattern), std::string(name)});
    }
}

} // namespace

std::string_view virusSignatureAt(int i) {
    return rowAt(VirusRows, VirusTableSlots, i);
}
std::string_view packerSignatureAt(int i) {
    return rowAt(PackerRows, PackerTableSlots, i);
}
std::string_view compilerSignatureAt(int i) {
    return rowAt(CompilerRows, CompilerTableSlots, i);
}

const std::vector<VirusSignature>& virusSignatures() {
    static const std::vector<VirusSignature> table = [] {
        std::vector<VirusSignature> rows;
        for (int i = 1;; ++i) {
            const auto row = virusSignatureAt(i);
            if (row == VirusTableEndRow || row.empty()) {
                return rows;
            }
            // Two splits take a row apart: "60AA606F4DD82135B73D:w32.Burmecia:100" gives the
            // pattern and "w32.Burmecia:100", then the name and "100".
            const auto [pattern, rest] = splitAtColon(row);
            const auto [name, sizeText] = splitAtColon(rest);
            // from_chars leaves the size untouched when it fails, so text that is no number, or
            // one too large for 32 bits, gives 0.
            std::int32_t size = 0;
            std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
            rows.push_back({hexToText(pattern), std::string(name), size});
        }
    }();
    return table;
}

const std::vector<NamedPattern>& packerSignatures() {
    static const std::vector<NamedPattern> table = namedPatterns(packerSignatureAt);
    return table;
}

const std::vector<NamedPattern>& compilerSignatures() {
    static const std::vector<NamedPattern> table = namedPatterns(compilerSignatureAt);
    return table;
}

} // namespace trelin::signatures
