/*
 * Checks three small decisions of the archive code from tables of input and expected answer: the
 * kind of archive told from a file's first bytes, the report path of a nested member, and the end
 * that a libarchive message stands for. No real archive is needed, since each row holds just the
 * bytes or words the decision rests on. Rows are checked with EXPECT, so one wrong row does not
 * hide those after it.
 */
#include "archives/FirstLook.h"

#include "archives/ArchiveErrors.h"
#include "archives/MemberPath.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::archives {
namespace {

using namespace std::string_literals;

std::string withTarMagic() {
    // Tar has its magic at offset 257, not at the start, so the head has to be a whole block. All
    // else stays zero, the checksum too, so the magic alone must decide.
    std::string head(512, '\0');
    head.replace(257, 6, "ustar\0"s);
    return head;
}

TEST(FirstLook, TellsEachKindByItsMagicAndAPlainFileByNone) {
    struct Case {
        const char* what;
        std::string head;
        ArchiveKind kind;
    };
    // The s suffix keeps the zero bytes inside a literal, where a plain C string would end at the
    // first. The xz magic is split in two because "\xfd7" would be read as one longer hex escape.
    // The bzip2 row that must fail has a valid "BZh9" but no block magic after it, so the header
    // alone is not enough.
    const std::vector<Case> cases{
        {"zip", "PK\x03\x04\x14\0\0\0"s, ArchiveKind::Zip},
        {"empty zip", "PK\x05\x06"s + std::string(18, '\0'), ArchiveKind::Zip},
        {"7z", "7z\xbc\xaf\x27\x1c\0\x04"s, ArchiveKind::SevenZip},
        {"rar 4", "Rar!\x1a\x07\x00"s, ArchiveKind::Rar},
        {"rar 5", "Rar!\x1a\x07\x01\x00"s, ArchiveKind::Rar},
        {"cab", "MSCF\0\0\0\0"s, ArchiveKind::Cab},
        {"tar", withTarMagic(), ArchiveKind::Tar},
        {"gzip", "\x1f\x8b\x08\0"s, ArchiveKind::Compressed},
        {"xz",
         "\xfd"
         "7zXZ\0"s,
         ArchiveKind::Compressed},
        {"zstd", "\x28\xb5\x2f\xfd"s, ArchiveKind::Compressed},
        {"bzip2", "BZh91AY&SY"s, ArchiveKind::Compressed},
        {"text beginning like bzip2", "BZh9 is no stream"s, ArchiveKind::None},
        {"plain text", "Selamat pagi, dunia\n"s, ArchiveKind::None},
        {"an executable", "MZ\x90\0\x03\0\0\0"s, ArchiveKind::None},
        {"zip magic cut short", "PK\x03"s, ArchiveKind::None},
        {"nothing", ""s, ArchiveKind::None},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(firstLook(std::as_bytes(std::span(test.head))), test.kind) << test.what;
    }
}

TEST(MemberPath, SpellsEveryLevelAndKeepsANameFromPassingForOne) {
    struct Case {
        std::vector<std::string> names;
        std::string path;
    };
    // Two slashes separate levels, so a name must not contain them: "x//y" becomes "x/y", or it
    // would read as y inside an archive x. Slashes at either end of a name go as well, and a name
    // of slashes alone leaves just the separator.
    const std::vector<Case> cases{
        {{}, "/data/a.zip"},
        {{"virus.exe"}, "/data/a.zip//virus.exe"},
        {{"dalam.zip", "isi/virus.exe", "c.exe"}, "/data/a.zip//dalam.zip//isi/virus.exe//c.exe"},
        {{"x//y"}, "/data/a.zip//x/y"},
        {{"/etc/passwd/"}, "/data/a.zip//etc/passwd"},
        {{"///"}, "/data/a.zip//"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(memberPath("/data/a.zip", test.names), test.path);
    }
}

TEST(ArchiveErrors, LibarchivesWordsNameTheEnd) {
    struct Case {
        const char* message;
        ArchiveEnd end;
    };
    // The second message speaks of encryption and of missing support at once, and encryption has
    // to win. Anything not recognised, an empty message included, counts as damage.
    const std::vector<Case> cases{
        {"Passphrase required for this entry", ArchiveEnd::Encrypted},
        {"The archive header is encrypted, but currently not supported", ArchiveEnd::Encrypted},
        {"Unsupported ZIP compression method (97: WavPack)", ArchiveEnd::Unsupported},
        {"Truncated ZIP file data", ArchiveEnd::Damaged},
        {"ZIP bad CRC: 0x1234 should be 0x5678", ArchiveEnd::Damaged},
        {"", ArchiveEnd::Damaged},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(endForError(test.message), test.end) << test.message;
    }
}

} // namespace
} // namespace trelin::archives
