// The words of a record folder that cannot serve and of a record that cannot be shown: one for
// each value, each naming the folder or the record, none the same as another.

#include "session/RecordMessages.h"

#include <gtest/gtest.h>
#include <set>

namespace trelin::session {
namespace {

using history::RecordFolderProblem;
using Problem = history::RecordReading::Problem;

// The texts are checked by their telling parts and not word for word. Each must contain its own
// words, show control characters only in escaped form, and differ from those earlier in its table,
// which inserting it into a set proves. The first test gives recordFolderWarning a folder with an
// escape byte in its name, the second gives recordReadingText an id with a line break. The value
// None must give an empty text from both.
TEST(RecordMessages, EachFolderProblemHasItsOwnWarningNamingTheFolderEscaped) {
    // The end is an escape byte followed by [2J, a sequence that clears the screen when a terminal
    // gets it raw. The text must therefore show it as the characters \x1B[2J.
    const std::string folder = "/home/ani/.local/state/trelin/riwayat\x1b[2J";
    struct Case {
        RecordFolderProblem problem;
        const char* words;
    };
    std::set<std::string> seen;
    for (const auto& c : {Case{RecordFolderProblem::NoPlace, "tidak ada folder rumah"},
                          Case{RecordFolderProblem::Link, "berupa tautan"},
                          Case{RecordFolderProblem::NotAFolder, "bukan folder"},
                          Case{RecordFolderProblem::OtherOwner, "milik pengguna lain"},
                          Case{RecordFolderProblem::Unusable, "tidak dapat dibuat"}}) {
        const auto text = recordFolderWarning(c.problem, folder);
        SCOPED_TRACE(text);
        // rfind with position 0 can only match at the very start, so this asks whether the text
        // begins with these words.
        EXPECT_EQ(text.rfind("riwayat pemeriksaan tidak disimpan (", 0), 0u);
        EXPECT_NE(text.find(c.words), std::string::npos);
        EXPECT_NE(text.find("riwayat\\x1B[2J"), std::string::npos);
        EXPECT_EQ(text.find('\x1b'), std::string::npos);
        // insert() reports false when an equal text is already there, so two problems sharing one
        // wording fail here.
        EXPECT_TRUE(seen.insert(text).second);
    }
    // Kept out of the loop, since an empty text would fail the checks made there.
    EXPECT_EQ(recordFolderWarning(RecordFolderProblem::None, folder), "");
}

TEST(RecordMessages, EachReadingProblemSaysWhatKeepsTheRecordFromBeingShown) {
    struct Case {
        // A reading is given as its problem, the folder's problem and the record. Only the Folder
        // case fills the second, and its words must then include that problem's own wording.
        history::RecordReading reading;
        const char* words;
    };
    std::set<std::string> seen;
    for (const auto& c : {Case{{Problem::BadId, {}, {}}, "bukan nama riwayat: 2025\\n"},
                          Case{{Problem::NotFound, {}, {}}, "riwayat tidak ditemukan: 2025\\n"},
                          Case{{Problem::Ambiguous, {}, {}}, "lebih dari satu riwayat"},
                          Case{{Problem::Unreadable, {}, {}}, "tidak dapat dibaca: 2025\\n"},
                          Case{{Problem::TooLarge, {}, {}}, "terlalu besar"},
                          Case{{Problem::Folder, RecordFolderProblem::OtherOwner, {}},
                               "milik pengguna lain): /riwayat"}}) {
        // The id ends in a real line break, while the cases that quote it expect a backslash and
        // an n. The Folder case names '/riwayat' instead.
        const auto text = recordReadingText(c.reading, "2025\n", "/riwayat");
        SCOPED_TRACE(text);
        EXPECT_NE(text.find(c.words), std::string::npos);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_TRUE(seen.insert(text).second);
    }
    EXPECT_EQ(recordReadingText({Problem::None, {}, {}}, "x", "/riwayat"), "");
}

} // namespace
} // namespace trelin::session
