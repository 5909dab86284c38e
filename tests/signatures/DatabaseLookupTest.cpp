#include "ReferenceLookup.h"
#include "TestBytes.h"
#include "platform/NativeServices.h"
#include "signatures/ChecksumText.h"
#include "signatures/SignatureDatabase.h"
#include "signatures/clsCRC.h"
#include "support/Joined.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace trelin::signatures {
namespace {

using trelin::testing::joined;

using Answer = std::optional<std::string>;
const Answer Fails = std::nullopt;

struct LookupCase {
    std::string_view what;
    std::string_view database;
    std::string_view key;
    std::string_view marked;
    Answer expected;
};

const std::vector<LookupCase>& lookupCases() {
    static const std::vector<LookupCase> cases = {
        {"listed key", "65E3:w32.Contoh\r\nSelesai:Selesai\r\n", "65E3", "", "w32.Contoh"},
        {"key with leading zeros never matches", "000065E3:w32.Contoh\r\nSelesai:Selesai\r\n",
         "65E3", "", ""},
        {"key in lowercase never matches", "65e3:w32.Contoh\r\nSelesai:Selesai\r\n", "65E3", "",
         ""},
        {"the name keeps further colons", "1A2B:w32.A:varian\r\nSelesai:Selesai\r\n", "1A2B", "",
         "w32.A:varian"},
        {"first of two lines with the key", "1A2B:first\r\n1A2B:second\r\nSelesai:Selesai\r\n",
         "1A2B", "", "first"},
        {"unlisted key", "1A2B:w32.A\r\n3C4D:w32.B\r\nSelesai:Selesai\r\n", "FFFF", "", ""},
        {"key of the last entry", "1A2B:w32.A\r\n3C4D:w32.B\r\nSelesai:Selesai\r\n", "3C4D", "",
         "w32.B"},
        {"lowercase end line is no end line", "1A2B:w32.A\r\nselesai:selesai\r\n", "FFFF", "",
         Fails},
        {"key before a lowercase end line", "1A2B:w32.A\r\nselesai:selesai\r\n", "1A2B", "",
         "w32.A"},
        {"lines after the end line are never read",
         "1A2B:w32.A\r\nSelesai:Selesai\r\nno colon here\r\nFFFF:late\r\n", "FFFF", "", ""},
        {"the end line is compared as a key first", "1A2B:w32.A\r\nSelesai:Selesai\r\n", "Selesai",
         "", "Selesai"},
        {"a comma makes later searches fail",
         "1A2B:w32.A,varian\r\n3C4D:w32.B\r\nSelesai:Selesai\r\n", "3C4D", "", Fails},
        {"a comma cuts the name of its own key",
         "1A2B:w32.A,varian\r\n3C4D:w32.B\r\nSelesai:Selesai\r\n", "1A2B", "", "w32.A"},
        {"the part after a comma can read as an entry",
         "1A2B:w32.A,5E6F:w32.C\r\nSelesai:Selesai\r\n", "5E6F", "", "w32.C"},
        {"marked and listed", "65E3:w32.Contoh\r\nSelesai:Selesai\r\n", "65E3", "65E3",
         "Permintaan User"},
        {"marked and not listed", "65E3:w32.Contoh\r\nSelesai:Selesai\r\n", "ABCD", "ABCD",
         "Permintaan User"},
        {"a mark of another key changes nothing", "65E3:w32.Contoh\r\nSelesai:Selesai\r\n", "65E3",
         "ABCD", "w32.Contoh"},
        {"the mark is not consulted when the lookup fails", "65E3:w32.Contoh\r\n", "ABCD", "ABCD",
         Fails},
        {"the mark is not consulted after a unit without a colon",
         "65E3:w32.Contoh\r\nbroken\r\nSelesai:Selesai\r\n", "ABCD", "ABCD", Fails},
        {"line feeds alone end lines", "65E3:w32.Contoh\n1A2B:w32.A\nSelesai:Selesai\n", "65E3", "",
         "w32.Contoh"},
        {"line feeds alone, unlisted key", "65E3:w32.Contoh\nSelesai:Selesai\n", "FFFF", "", ""},
        {"blank lines are skipped", "\r\n65E3:w32.Contoh\r\n\r\n\n\r\nSelesai:Selesai\r\n", "FFFF",
         "", ""},
        {"missing end line, unlisted key", "65E3:w32.Contoh\r\n1A2B:w32.A\r\n", "FFFF", "", Fails},
        {"missing end line, listed key", "65E3:w32.Contoh\r\n1A2B:w32.A\r\n", "1A2B", "", "w32.A"},
        {"end line without a line break", "65E3:w32.Contoh\r\nSelesai:Selesai", "FFFF", "", ""},
        {"empty file", "", "65E3", "", Fails},
        {"a line without a colon before the key", "no colon\r\n65E3:w32.Contoh\r\nSelesai:Selesai",
         "65E3", "", Fails},
        {"a quoted line keeps its comma", "\"65E3:w32.A,B\"\r\nSelesai:Selesai\r\n", "65E3", "",
         "w32.A,B"},
        {"a CR without LF belongs to the name", "65E3:w32.A\r1A2B:x\r\nSelesai:Selesai\r\n", "65E3",
         "", "w32.A\r1A2B:x"},
        {"a byte-order mark before the first key",
         "\xEF\xBB\xBF"
         "65E3:w32.Contoh\r\nSelesai:Selesai\r\n",
         "65E3", "", "w32.Contoh"},
        {"end line cut after its CR, unlisted key", "65E3:w32.Contoh\r\nSelesai:Selesai\r", "FFFF",
         "", ""},
        {"last entry cut after its CR", "65E3:w32.Contoh\r", "65E3", "", "w32.Contoh"},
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
        database.setMarkedChecksum(std::string(row.marked));
        EXPECT_EQ(database.LookupDatabase(row.key), row.expected);
        // The line-by-line reading that the random databases are compared against agrees too.
        EXPECT_EQ(testing::referenceLookup(path, row.key, row.marked), row.expected);
    }
}

TEST_F(DatabaseLookupTest, MissingOrFolderDatabaseFails) {
    for (const auto& path : {dir / "Trelin.db", dir.makeFolder("Folder.db")}) {
        SCOPED_TRACE(path);
        SignatureDatabase database(files, path);
        EXPECT_EQ(database.LookupDatabase("65E3"), Fails);
        database.setMarkedChecksum("65E3");
        EXPECT_EQ(database.LookupDatabase("65E3"), Fails);
    }
}

TEST_F(DatabaseLookupTest, ChecksumTextOfAFileFindsItsEntry) {
    const auto path =
        dir.write("Trelin.db", "1A2B:w32.A\r\n65E3:w32.Contoh\r\nSelesai:Selesai\r\n");
    clsCRC crc(files);
    const auto key = ChecksumText(crc.CalculateFile(dir.write("sample.bin", "ob")));
    SignatureDatabase database(files, path);
    EXPECT_EQ(database.LookupDatabase(key), "w32.Contoh");
    EXPECT_EQ(database.LookupDatabase(ChecksumText(crc.CalculateFile(dir / "missing"))), "");
}

// Random databases that break the file's rules in every way the reader meets.
class RandomDatabase {
public:
    explicit RandomDatabase(testing::Random& random) : m_random(random) {
        const std::size_t keyCount = 1 + m_random.below(8);
        for (std::size_t i = 0; i < keyCount; ++i) {
            m_keys.push_back(hexKey());
        }
        const std::size_t lineCount = m_random.below(14);
        for (std::size_t i = 0; i < lineCount; ++i) {
            addLine(bodyLine());
        }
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
        const std::size_t trailing = m_random.below(4);
        for (std::size_t i = 0; i < trailing; ++i) {
            addLine(m_random.chance(50) ? std::string("junk without colon") : bodyLine());
        }
        if (!m_text.empty() && m_random.chance(15)) {
            m_text.resize(m_text.size() - 1 -
                          m_random.below(std::min<std::size_t>(m_text.size(), 4)));
        }
        if (m_random.chance(10)) {
            m_text.insert(0, "\xEF\xBB\xBF"); // as editors on Windows save it
        }
    }

    const std::string& text() const { return m_text; }

    // Keys to look up: those written in the file, variants that must not match, and others.
    std::vector<std::string> queries() {
        std::vector<std::string> keys = m_keys;
        keys.push_back(lowercase(m_keys.front()));
        keys.push_back("0" + m_keys.front());
        keys.push_back("Selesai");
        keys.push_back("DEADBEEF");
        keys.push_back(hexKey());
        keys.push_back(""); // the key of a line that begins with its colon
        return keys;
    }

    std::string markedKey(const std::vector<std::string>& queries) {
        if (m_random.chance(60)) {
            return "";
        }
        return queries[m_random.below(queries.size())];
    }

private:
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

    std::string name() {
        static constexpr std::string_view Characters = "abcWXY0129.-_ ::";
        std::string text;
        const std::size_t length = m_random.below(12);
        for (std::size_t i = 0; i < length; ++i) {
            text += Characters[m_random.below(Characters.size())];
        }
        return text;
    }

    std::string key() { return m_keys[m_random.below(m_keys.size())]; }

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
            return joined("\"", key(), ":", name()); // a quote that is never closed on its line
        }
        if (kind < 70) {
            return m_random.chance(50) ? "" : (m_random.chance(50) ? "," : "\r");
        }
        if (kind < 75) {
            return joined("no colon ", key());
        }
        if (kind < 82) {
            return (m_random.chance(50) ? lowercase(key()) : joined("00", key())) + ":" + name();
        }
        if (kind < 86) {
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

    void addLine(const std::string& line) {
        m_text += line;
        const std::size_t ending = m_random.below(10);
        m_text += ending < 6 ? "\r\n" : (ending < 9 ? "\n" : "\r\r\n");
    }

    testing::Random& m_random;
    std::vector<std::string> m_keys;
    std::string m_text;
};

TEST_F(DatabaseLookupTest, RandomDatabasesAnswerAsLineByLineReading) {
    testing::Random random(20240601);
    const std::string path = dir / "Trelin.db";
    int failures = 0;
#ifdef _WIN32
    // Every lookup opens the file to check its stamp, a round trip to the wine server each.
    constexpr int Rounds = 300;
#else
    constexpr int Rounds = 3000;
#endif
    for (int round = 0; round < Rounds && failures < 5; ++round) {
        RandomDatabase generated(random);
        dir.write("Trelin.db", generated.text());
        const auto keys = generated.queries();
        const std::string marked = generated.markedKey(keys);

        // A fresh database object per file, so no answer can come from a previous file.
        SignatureDatabase database(files, path);
        database.setMarkedChecksum(marked);
        for (int pass = 0; pass < 2; ++pass) { // the second pass answers from the parsed index
            for (const auto& key : keys) {
                const auto expected = testing::referenceLookupInText(generated.text(), key, marked);
                const auto actual = database.LookupDatabase(key);
                if (actual != expected) {
                    ADD_FAILURE() << "round " << round << " key " << key << " marked \"" << marked
                                  << "\"\ndatabase " << ::testing::PrintToString(generated.text())
                                  << "\nexpected " << ::testing::PrintToString(expected)
                                  << "\nactual " << ::testing::PrintToString(actual);
                    ++failures;
                }
            }
        }
    }
}

} // namespace
} // namespace trelin::signatures
