/*
 * Checks what a lookup of a checksum answers, by three kinds of input: a table of small databases,
 * a list of keys that nearly spell a checksum, and random databases that break the format. An
 * answer has three forms that the tests keep apart: a name, an empty text for a key that is not
 * listed, and nothing when the lookup fails. The table, key and random tests also put their
 * questions to a plain reference reading, which must agree. In the random test that reading is the
 * one source of the expected answers.
 */
#include "ReferenceLookup.h"
#include "TestBytes.h"
#include "platform/NativeServices.h"
#include "signatures/ChecksumText.h"
#include "signatures/ContentSearch.h"
#include "signatures/Crc32.h"
#include "signatures/SignatureDatabase.h"
#include "support/Joined.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace trelin::signatures {
namespace {

using trelin::testing::joined;

using Answer = std::optional<std::string>;
// Not to be mixed up with an empty text, which is the answer of a search that came to the end line
// without a match. Fails means that the search could not get that far.
const Answer Fails = std::nullopt;

using Mark = std::optional<std::uint32_t>;
// No checksum is marked. This is not the same as a mark of 0, since 0 is a checksum that can be
// asked for.
const Mark NoMark = std::nullopt;

// `marked` is the checksum set on the database before the lookup. When it equals the one asked for
// and the lookup does not fail, the answer is "Permintaan User", whether the key is listed or not.
struct LookupCase {
    std::string_view what;
    std::string_view database;
    std::uint32_t checksum;
    Mark marked;
    Answer expected;
};

// The reading goes from the top and stops at the first match, so damage further down does not
// matter to a key above it. In "1A2B:w32.A,varian\r\n3C4D:w32.B" the comma splits the first line
// into "1A2B:w32.A" and "varian": 1A2B is answered with "w32.A", while the search for 3C4D meets
// "varian", which has no colon, and fails.
const std::vector<LookupCase>& lookupCases() {
    static const std::vector<LookupCase> cases = {
        {"listed key", "65E3:w32.Contoh\r\nSelesai:Selesai\r\n", 0x65E3, NoMark, "w32.Contoh"},
        {"key with leading zeros never matches", "000065E3:w32.Contoh\r\nSelesai:Selesai\r\n",
         0x65E3, NoMark, ""},
        {"key in lowercase never matches", "65e3:w32.Contoh\r\nSelesai:Selesai\r\n", 0x65E3, NoMark,
         ""},
        {"the name keeps further colons", "1A2B:w32.A:varian\r\nSelesai:Selesai\r\n", 0x1A2B,
         NoMark, "w32.A:varian"},
        {"first of two lines with the key", "1A2B:first\r\n1A2B:second\r\nSelesai:Selesai\r\n",
         0x1A2B, NoMark, "first"},
        {"unlisted key", "1A2B:w32.A\r\n3C4D:w32.B\r\nSelesai:Selesai\r\n", 0xFFFF, NoMark, ""},
        {"key of the last entry", "1A2B:w32.A\r\n3C4D:w32.B\r\nSelesai:Selesai\r\n", 0x3C4D, NoMark,
         "w32.B"},
        {"lowercase end line is no end line", "1A2B:w32.A\r\nselesai:selesai\r\n", 0xFFFF, NoMark,
         Fails},
        {"key before a lowercase end line", "1A2B:w32.A\r\nselesai:selesai\r\n", 0x1A2B, NoMark,
         "w32.A"},
        {"lines after the end line are never read",
         "1A2B:w32.A\r\nSelesai:Selesai\r\nno colon here\r\nFFFF:late\r\n", 0xFFFF, NoMark, ""},
        {"the end line alone lists nothing", "Selesai:Selesai\r\n", 0x65E3, NoMark, ""},
        {"a comma makes later searches fail",
         "1A2B:w32.A,varian\r\n3C4D:w32.B\r\nSelesai:Selesai\r\n", 0x3C4D, NoMark, Fails},
        {"a comma cuts the name of its own key",
         "1A2B:w32.A,varian\r\n3C4D:w32.B\r\nSelesai:Selesai\r\n", 0x1A2B, NoMark, "w32.A"},
        {"the part after a comma can read as an entry",
         "1A2B:w32.A,5E6F:w32.C\r\nSelesai:Selesai\r\n", 0x5E6F, NoMark, "w32.C"},
        {"marked and listed", "65E3:w32.Contoh\r\nSelesai:Selesai\r\n", 0x65E3, 0x65E3,
         "Permintaan User"},
        {"marked and not listed", "65E3:w32.Contoh\r\nSelesai:Selesai\r\n", 0xABCD, 0xABCD,
         "Permintaan User"},
        {"a mark of another key changes nothing", "65E3:w32.Contoh\r\nSelesai:Selesai\r\n", 0x65E3,
         0xABCD, "w32.Contoh"},
        {"the mark is not consulted when the lookup fails", "65E3:w32.Contoh\r\n", 0xABCD, 0xABCD,
         Fails},
        {"the mark is not consulted after a unit without a colon",
         "65E3:w32.Contoh\r\nbroken\r\nSelesai:Selesai\r\n", 0xABCD, 0xABCD, Fails},
        {"line feeds alone end lines", "65E3:w32.Contoh\n1A2B:w32.A\nSelesai:Selesai\n", 0x65E3,
         NoMark, "w32.Contoh"},
        {"line feeds alone, unlisted key", "65E3:w32.Contoh\nSelesai:Selesai\n", 0xFFFF, NoMark,
         ""},
        {"blank lines are skipped", "\r\n65E3:w32.Contoh\r\n\r\n\n\r\nSelesai:Selesai\r\n", 0xFFFF,
         NoMark, ""},
        {"missing end line, unlisted key", "65E3:w32.Contoh\r\n1A2B:w32.A\r\n", 0xFFFF, NoMark,
         Fails},
        {"missing end line, listed key", "65E3:w32.Contoh\r\n1A2B:w32.A\r\n", 0x1A2B, NoMark,
         "w32.A"},
        {"end line without a line break", "65E3:w32.Contoh\r\nSelesai:Selesai", 0xFFFF, NoMark, ""},
        {"empty file", "", 0x65E3, NoMark, Fails},
        {"a line without a colon before the key", "no colon\r\n65E3:w32.Contoh\r\nSelesai:Selesai",
         0x65E3, NoMark, Fails},
        {"a quoted line keeps its comma", "\"65E3:w32.A,B\"\r\nSelesai:Selesai\r\n", 0x65E3, NoMark,
         "w32.A,B"},
        {"a CR without LF belongs to the name", "65E3:w32.A\r1A2B:x\r\nSelesai:Selesai\r\n", 0x65E3,
         NoMark, "w32.A\r1A2B:x"},
        {"a byte-order mark before the first key",
         "\xEF\xBB\xBF"
         "65E3:w32.Contoh\r\nSelesai:Selesai\r\n",
         0x65E3, NoMark, "w32.Contoh"},
        {"end line cut after its CR, unlisted key", "65E3:w32.Contoh\r\nSelesai:Selesai\r", 0xFFFF,
         NoMark, ""},
        {"last entry cut after its CR", "65E3:w32.Contoh\r", 0x65E3, NoMark, "w32.Contoh"},
    };
    return cases;
}

class DatabaseLookupTest : public ::testing::Test {
protected:
    platform::NativeFileSystem files;
    trelin::testing::TempDir dir;
};

TEST_F(DatabaseLookupTest, AnswersOfListedCases) {
    for (const auto& row : lookupCases()) {
        SCOPED_TRACE(row.what);
        const auto path = dir.write(
            joined("case", std::to_string(&row - lookupCases().data()), ".db"), row.database);
        SignatureDatabase database(files, path);
        // Set before the lookup, because the mark is weighed as part of the answer. Rows with
        // NoMark pass nothing and so leave the database without one.
        database.setMarkedChecksum(row.marked);
        EXPECT_EQ(database.lookup(row.checksum), row.expected);
        // The line-by-line reading that the random databases are compared against agrees too.
        EXPECT_EQ(testing::referenceLookup(path, row.checksum, row.marked), row.expected);
    }
}

// Which checksum a key of the file names: only the one whose text it is, as the reading that
// compared the key with the checksum's text found. Every key is asked with the checksums that
// a lenient reading of it (any case, leading zeros, a sign, wrapping at 32 bits, stopping at a
// stray character) would take it for.
TEST_F(DatabaseLookupTest, AKeyNamesOnlyTheChecksumWhoseTextItIs) {
    // `names` is the one checksum that the key stands for, or nothing when no checksum is written
    // that way. The text of a checksum is uppercase hexadecimal without leading zeros, so 0x65E3
    // is "65E3" and zero is "0".
    struct Case {
        std::string_view key;
        std::optional<std::uint32_t> names;
    };
    const Case cases[] = {
        {"65E3", 0x65E3},
        {"065E3", std::nullopt},
        {"000065E3", std::nullopt},
        {"06851CF3C", std::nullopt}, // nine digits, the first a zero
        {"65e3", std::nullopt},
        {"6851cf3c", std::nullopt},
        {"6851Cf3C", std::nullopt},
        {"0", 0},
        {"00", std::nullopt},
        {"-0", std::nullopt},
        {"F", 0xF},
        {"10", 0x10},
        {"80000000", 0x80000000}, // the top bit set: written unsigned, never with a sign
        {"CBF43926", 0xCBF43926},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"-340BC6DA", std::nullopt}, // CBF43926 read as a signed number
        {"-1", std::nullopt},
        {"+65E3", std::nullopt},
        {"0x65E3", std::nullopt},
        {"100000000", std::nullopt}, // 2^32: nine digits
        {"1FFFFFFFF", std::nullopt},
        {"6851CF3C0", std::nullopt},
        {" 65E3", std::nullopt},
        {"65E3 ", std::nullopt},
        {"65G3", std::nullopt},
        {"65E3h", std::nullopt},
        {"Selesai", std::nullopt},
        {"Versi", std::nullopt}, // as in a line "Versi:2026121901"
        {"", std::nullopt},
    };
    // These are the values that wrong readings of the keys above would give. "65G3" cut at the G
    // gives 65, "100000000" wrapped at 32 bits gives 0, "06851CF3C" cut after eight digits gives
    // 06851CF3, and "-340BC6DA" wraps to CBF43926. A new kind of key needs its wrong readings
    // added here, or the test cannot catch them.
    const std::uint32_t asked[] = {0,          0x1,        0xF,        0x10,       0x65,
                                   0x65E3,     0x6851CF3C, 0x06851CF3, 0x851CF3C,  0x7FFFFFFF,
                                   0x80000000, 0xCBF43926, 0x340BC6DA, 0xFFFFFFFF, 0x10000000,
                                   0x1FFFFFFF, 0x6851CF3};
    for (const auto& row : cases) {
        SCOPED_TRACE(joined("key \"", row.key, "\""));
        // The end line makes the database sound, so a key that does not match gives an empty text
        // and not a failure.
        const std::string text = joined(row.key, ":w32.Dicari\r\nSelesai:Selesai\r\n");
        const auto path = dir.write(joined("key", std::to_string(&row - cases), ".db"), text);
        SignatureDatabase database(files, path);
        std::vector<std::uint32_t> checksums(std::begin(asked), std::end(asked));
        // Makes sure that a row's own checksum is asked for even when the list above lacks it. One
        // that is already there is just asked twice.
        if (row.names) {
            checksums.push_back(*row.names);
        }
        for (const auto checksum : checksums) {
            SCOPED_TRACE(testing::keyTextOf(checksum));
            // An optional without a value equals no number, so for a key that names nothing the
            // empty text is expected for each checksum asked.
            const Answer expected = checksum == row.names ? "w32.Dicari" : "";
            EXPECT_EQ(database.lookup(checksum), expected);
            EXPECT_EQ(testing::referenceLookupInText(text, checksum, NoMark), expected);
        }
        // The conversion from text is held to the same table, so that it and the lookup cannot
        // come to differ on what counts as a key.
        EXPECT_EQ(checksumFromText(row.key), row.names);
    }
}

// The first path has nothing at it and the second is a folder. Neither can be read, so both
// lookups fail, and marking the very checksum that is asked for does not change that.
TEST_F(DatabaseLookupTest, MissingOrFolderDatabaseFails) {
    for (const auto& path : {dir / "Trelin.db", dir.makeFolder("Folder.db")}) {
        SCOPED_TRACE(path);
        SignatureDatabase database(files, path);
        EXPECT_EQ(database.lookup(0x65E3), Fails);
        database.setMarkedChecksum(0x65E3);
        EXPECT_EQ(database.lookup(0x65E3), Fails);
    }
}

// Joins the two halves: the checksum worked out from a file's content must find the entry written
// for it. The two bytes "ob" have the CRC-32 000065E3, which the database writes as "65E3", so a
// checksum with leading zeros is covered too.
TEST_F(DatabaseLookupTest, ChecksumOfAFileFindsItsEntry) {
    const auto path =
        dir.write("Trelin.db", "1A2B:w32.A\r\n65E3:w32.Contoh\r\nSelesai:Selesai\r\n");
    const auto names = inspectContent(files, dir.write("sample.bin", "ob"));
    // Both layers are tested first, the result and the checksum inside it, because the code below
    // reads the checksum without looking again.
    ASSERT_TRUE(names.has_value() && names->checksum.has_value());
    const auto checksum = names->checksum;
    SignatureDatabase database(files, path);
    EXPECT_EQ(database.lookup(static_cast<std::uint32_t>(*checksum)), "w32.Contoh");
    EXPECT_EQ(database.lookup(crc32(testing::bytesOf("ob"))), "w32.Contoh");
    // Another content gives another checksum. The empty text shows that the search ran through to
    // the end line and did not fail.
    EXPECT_EQ(database.lookup(crc32(testing::bytesOf("oc"))), "");
}

// Random databases that break the file's rules in every way the reader meets.
class RandomDatabase {
public:
    // The keys are drawn before the lines, since the lines pick from them, and there is at least
    // one so that the pick has something to choose from. The steps after that keep their order as
    // well: body, end line, text after it, the cut, and last the byte-order mark.
    explicit RandomDatabase(testing::Random& random) : m_random(random) {
        const std::size_t keyCount = 1 + m_random.below(8);
        for (std::size_t i = 0; i < keyCount; ++i) {
            m_keys.push_back(hexKey());
        }
        const std::size_t lineCount = m_random.below(14);
        for (std::size_t i = 0; i < lineCount; ++i) {
            addLine(bodyLine());
        }
        // Six draws in ten give the proper end line. The others leave it out, write it in
        // lowercase, put it in quotes or add a space, and what each of these means is left to the
        // reference reading.
        switch (m_random.below(10)) {
        case 0:
            break; // no end line
        case 1:
            addLine("selesai:selesai");
            break;
        case 2:
            addLine("\"Selesai:Selesai\"");
            break;
        case 3:
            addLine("Selesai:Selesai ");
            break;
        default:
            addLine("Selesai:Selesai");
            break;
        }
        // Lines after the end line show that nothing there is read. When the end line above was
        // left out or spoiled, the same lines become part of the search.
        const std::size_t trailing = m_random.below(4);
        for (std::size_t i = 0; i < trailing; ++i) {
            addLine(m_random.chance(50) ? std::string("junk without colon") : bodyLine());
        }
        // Cuts one to four bytes off the end, so that a file may stop in the middle of a line
        // break or a name. The bound by the text's size keeps the subtraction from going below
        // zero: with 2 bytes the draw is 0 or 1, which leaves 1 byte or none.
        if (!m_text.empty() && m_random.chance(15)) {
            m_text.resize(m_text.size() - 1 -
                          m_random.below(std::min<std::size_t>(m_text.size(), 4)));
        }
        // Done after the cut, so the three bytes of the mark are whole even when the rest of the
        // text is empty.
        if (m_random.chance(10)) {
            m_text.insert(0, "\xEF\xBB\xBF"); // as editors on Windows save it
        }
    }

    const std::string& text() const { return m_text; }

    // Checksums to look up: the number of each key written in the file (whose lines also
    // hold it with leading zeros and in lowercase, and which may itself begin with a zero),
    // and others.
    std::vector<std::uint32_t> queries() {
        std::vector<std::uint32_t> checksums;
        for (const auto& key : m_keys) {
            // A key has at most eight digits, so its number fits even where unsigned long has 32
            // bits, as on Windows.
            checksums.push_back(static_cast<std::uint32_t>(std::stoul(key, nullptr, 16)));
        }
        // The fixed and random values stand for checksums that are most likely not listed. They
        // also keep the list from being empty, which markedChecksum() relies on.
        checksums.push_back(0);
        checksums.push_back(0xDEADBEEF);
        checksums.push_back(static_cast<std::uint32_t>(m_random.next()));
        return checksums;
    }

    // Takes the mark from the checksums that will be asked for, as a mark outside them could never
    // show in an answer. `queries` must not be empty, because the index is drawn below its size.
    Mark markedChecksum(const std::vector<std::uint32_t>& queries) {
        if (m_random.chance(60)) {
            return NoMark;
        }
        return queries[m_random.below(queries.size())];
    }

private:
    // One to eight digits, with zero allowed as the first. A key such as "065E3" is then no
    // checksum's text, and a lookup of 0x65E3 must pass it by.
    std::string hexKey() {
        static constexpr std::string_view Digits = "0123456789ABCDEF";
        std::string key;
        const std::size_t length = 1 + m_random.below(8);
        for (std::size_t i = 0; i < length; ++i) {
            key += Digits[m_random.below(Digits.size())];
        }
        return key;
    }

    static std::string lowercase(std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return text;
    }

    // The colon stands twice among the 16 characters, so about one in eight is a colon and names
    // often hold more of them. Commas, quotes and line breaks are absent on purpose: bodyLine()
    // adds those where it wants them. The name may be empty.
    std::string name() {
        static constexpr std::string_view Characters = "abcWXY0129.-_ ::";
        std::string text;
        const std::size_t length = m_random.below(12);
        for (std::size_t i = 0; i < length; ++i) {
            text += Characters[m_random.below(Characters.size())];
        }
        return text;
    }

    // Draws from a small set, so the same key often stands on several lines and the rule that the
    // first one wins gets tested.
    std::string key() { return m_keys[m_random.below(m_keys.size())]; }

    // The limits add up, so each branch has the share between its limit and the one before: 45 in
    // 100 are plain entries, 7 have a comma in the name, 5 are quoted, and so on to 100. A new
    // kind has to be fitted in by moving the limits after it.
    std::string bodyLine() {
        const std::size_t kind = m_random.below(100);
        if (kind < 45) {
            return key() + ":" + name();
        }
        if (kind < 52) { // a comma in the name, sometimes with a colon after it
            return key() + ":" + name() + "," + (m_random.chance(50) ? key() + ":" : "") + name();
        }
        if (kind < 57) { // a quoted line, sometimes with text after the closing quote
            return joined("\"", key(), ":", name(), ",", name(), "\"") +
                   (m_random.chance(50) ? name() : "");
        }
        if (kind < 60) {
            // A quoted unit can run over line breaks, so this one may take in the lines below it,
            // the end line too, until another quote comes.
            return joined("\"", key(), ":", name()); // a quote that is never closed on its line
        }
        if (kind < 70) {
            return m_random.chance(50) ? "" : (m_random.chance(50) ? "," : "\r");
        }
        if (kind < 75) {
            return joined("no colon ", key());
        }
        if (kind < 82) {
            // Lowercase changes nothing in a key made of digits alone, so such a line can still be
            // a true entry. The two zeros in front always spoil the match.
            return (m_random.chance(50) ? lowercase(key()) : joined("00", key())) + ":" + name();
        }
        if (kind < 86) {
            // Begins like the end line but can never be it, as the characters of name() do not
            // include the letters needed.
            return joined("Selesai:", name());
        }
        if (kind < 90) {
            return joined(":", name()); // an empty key
        }
        if (kind < 95) {
            return key() + ":" + name() + "\r" + key() + ":" + name(); // a lone CR inside
        }
        return key() + ":" + name() + "\r"; // a CR that the LF after it may or may not follow
    }

    // Six in ten lines end in CR LF, three in LF alone, and one has a CR too many. A line that
    // already ends in a CR and gets the LF alone comes out as an ordinary CR LF.
    void addLine(const std::string& line) {
        m_text += line;
        const std::size_t ending = m_random.below(10);
        m_text += ending < 6 ? "\r\n" : (ending < 9 ? "\n" : "\r\r\n");
    }

    // Shared with the test and not owned. Each round goes on from where the last one left the
    // sequence, which is why the rounds differ.
    testing::Random& m_random;
    std::vector<std::string> m_keys;
    std::string m_text;
};

TEST_F(DatabaseLookupTest, RandomDatabasesAnswerAsLineByLineReading) {
    // A fixed seed, so that a round that fails can be had again by running the test again. Adding
    // or removing a draw in RandomDatabase shifts all that comes after it.
    testing::Random random(20240601);
    const std::string path = dir / "Trelin.db";
    int failures = 0;
#ifdef _WIN32
    // Every lookup opens the file to check its stamp, a round trip to the wine server each.
    constexpr int Rounds = 300;
#else
    constexpr int Rounds = 3000;
#endif
    // Stops starting new rounds once five answers have been wrong, to keep the output readable.
    // The round in progress is finished first, so a few more may be reported.
    for (int round = 0; round < Rounds && failures < 5; ++round) {
        RandomDatabase generated(random);
        dir.write("Trelin.db", generated.text());
        const auto checksums = generated.queries();
        const Mark marked = generated.markedChecksum(checksums);

        // A fresh database object per file, so no answer can come from a previous file.
        SignatureDatabase database(files, path);
        database.setMarkedChecksum(marked);
        for (int pass = 0; pass < 2; ++pass) { // the second pass answers from the parsed index
            for (const auto checksum : checksums) {
                // The reference gets the text itself and the database gets the file written from
                // it, with the same mark, so the two differ in nothing but the way of reading.
                const auto expected =
                    testing::referenceLookupInText(generated.text(), checksum, marked);
                const auto actual = database.lookup(checksum);
                if (actual != expected) {
                    ADD_FAILURE() << "round " << round << " checksum "
                                  << testing::keyTextOf(checksum) << " marked \""
                                  << testing::markTextOf(marked) << "\"\ndatabase "
                                  << ::testing::PrintToString(generated.text()) << "\nexpected "
                                  << ::testing::PrintToString(expected) << "\nactual "
                                  << ::testing::PrintToString(actual);
                    ++failures;
                }
            }
        }
    }
}

} // namespace
} // namespace trelin::signatures
