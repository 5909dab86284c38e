/*
 * Checks how database text is cut into units, first on a table of hand-written cases and then on
 * random text. Both tests drain TextUnitReader through one helper and compare the result with the
 * slow reference reader. The table also pins the reference reader to written-out answers, so the
 * random test does not merely show that two readers share a mistake.
 */
#include "signatures/TextUnits.h"

#include "ReferenceLookup.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

namespace trelin::signatures {
namespace {

// Each view is copied into a string before the next call reuses `unit`, so the result does not
// depend on the reader or the text.
std::vector<std::string> unitsOf(std::string_view text) {
    std::vector<std::string> units;
    TextUnitReader reader(text);
    std::string_view unit;
    while (reader.next(unit)) {
        units.emplace_back(unit);
    }
    return units;
}

struct UnitCase {
    std::string_view what;
    std::string_view text;
    std::vector<std::string> units;
};

const std::vector<UnitCase>& unitCases() {
    // Where a letter A or B follows the byte-order mark, the literal is split, because a hex
    // escape takes in every hex digit after it: "\xBFA1" would be read as one oversized character.
    static const std::vector<UnitCase> cases = {
        {"nothing", "", {}},
        {"CR LF lines", "A1:x\r\nB2:y\r\n", {"A1:x", "B2:y"}},
        {"LF lines, last one unended", "A1:x\nB2:y", {"A1:x", "B2:y"}},
        {"comma splits a line", "A1:x,y:z\r\n", {"A1:x", "y:z"}},
        {"blank lines and empty units", "\r\n\n,,A1:x,,\r\n\r\n,", {"A1:x"}},
        {"lone CR is text", "A\rB\r\n", {"A\rB"}},
        {"CR before a comma is text", "A\r,B", {"A\r", "B"}},
        {"only the last CR goes with LF", "A\r\r\n", {"A\r"}},
        {"quoted unit keeps commas", "\"A1:x,y\"\r\nB2:z\r\n", {"A1:x,y", "B2:z"}},
        {"text after the closing quote is dropped",
         "\"A1:x\"junk,next\r\nlast",
         {"A1:x", "next", "last"}},
        {"quoted unit runs over line ends", "\"A\r\nB\"\r\nC", {"A\r\nB", "C"}},
        {"unclosed quote runs to the end", "\"A,\r\nB", {"A,\r\nB"}},
        {"empty quoted unit is skipped", "\"\"\r\nA", {"A"}},
        {"a quote inside a unit is text", "x\"y,z\"\n", {"x\"y", "z\""}},
        {"quote closing at the very end", "A\n\"B:c\"", {"A", "B:c"}},
        {"a byte-order mark before the first line",
         "\xEF\xBB\xBF"
         "A1:x\r\nB2:y",
         {"A1:x", "B2:y"}},
        {"a byte-order mark before a quoted first unit", "\xEF\xBB\xBF\"A1:x,y\"", {"A1:x,y"}},
        {"a byte-order mark alone", "\xEF\xBB\xBF", {}},
        {"a byte-order mark elsewhere is text",
         "A\n\xEF\xBB\xBF"
         "B",
         {"A", "\xEF\xBB\xBF"
               "B"}},
        {"a CR at the end of the text goes", "A1:x\r\nB2:y\r", {"A1:x", "B2:y"}},
        {"only the last CR at the end of the text goes", "A\r\r", {"A\r"}},
        {"a CR ending a quoted unit stays", "\"A\r", {"A\r"}},
    };
    return cases;
}

TEST(TextUnits, UnitsOfDatabaseText) {
    for (const auto& row : unitCases()) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(unitsOf(row.text), row.units);
        // The slow reader the lookup tests compare against follows the same rules.
        EXPECT_EQ(testing::referenceUnits(row.text), row.units);
    }
}

TEST(TextUnits, AgreesWithCharacterByCharacterReadingOnRandomText) {
    // Delimiters dominate, and the colon, comma and LF appear twice, so each is drawn two times in
    // ten. Quotes, CRs and empty units therefore meet often even in short texts.
    static constexpr std::string_view Alphabet = "ab::,,\"\r\n\n";
    testing::Random random(5);
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 23, which includes the empty text and often puts a quote or CR at
        // the very end.
        std::string text(random.below(24), ' ');
        for (char& c : text) {
            c = Alphabet[random.below(Alphabet.size())];
        }
        // The alphabet cannot produce a byte-order mark, so every eighth round, 2500 in all, puts
        // one in front.
        if (round % 8 == 0) {
            text.insert(0, "\xEF\xBB\xBF");
        }
        ASSERT_EQ(unitsOf(text), testing::referenceUnits(text)) << ::testing::PrintToString(text);
    }
}

} // namespace
} // namespace trelin::signatures
