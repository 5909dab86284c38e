#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::signatures {

// The three tables of byte patterns built into the program. Row 1 is the first entry; after the
// last entry comes the end row whose fields all read "Selesai"; index 0 and every index after
// the end row hold the empty text. Indexes outside the slots give the empty text too.
inline constexpr int VirusTableSlots = 1001;
inline constexpr int PackerTableSlots = 101;
inline constexpr int CompilerTableSlots = 101;

inline constexpr std::string_view VirusTableEndRow = "Selesai:Selesai:Selesai";
inline constexpr std::string_view NameTableEndRow = "Selesai:Selesai";

// "pattern:name:size", the pattern in hexadecimal digits, the size of the virus file in bytes.
std::string_view virusSignatureAt(int i);
// "pattern:name".
std::string_view packerSignatureAt(int i);
std::string_view compilerSignatureAt(int i);

// One row of the virus table, taken apart.
struct VirusSignature {
    std::string pattern; // decoded bytes
    std::string name;
    std::int32_t size = 0; // the length of the virus file itself
};

// One row of the packer or compiler table, taken apart.
struct NamedPattern {
    std::string pattern; // decoded bytes
    std::string name;
};

// The rows of each table from row 1 up to the end row, in table order, decoded once.
const std::vector<VirusSignature>& virusSignatures();
const std::vector<NamedPattern>& packerSignatures();
const std::vector<NamedPattern>& compilerSignatures();

// The patterns of a table's rows, in table order: what a PatternSet over the table is made of.
template <typename Row> std::vector<std::string> patternsOf(const std::vector<Row>& table) {
    std::vector<std::string> patterns;
    patterns.reserve(table.size());
    for (const auto& row : table) {
        patterns.push_back(row.pattern);
    }
    return patterns;
}

} // namespace trelin::signatures
