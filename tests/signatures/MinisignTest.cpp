/*
 * Checks the verification of detached minisign signatures and the reading of public key files,
 * first against signatures made by MinisignSigner and then, except on Windows, against the
 * minisign program itself. The helpers at the top take a good signature file apart into lines and
 * bytes, so that a case can change one piece and put the rest back unchanged. Tables of cases then
 * run through verifyDetached and readPublicKeys. The tool tests go both ways: its signatures are
 * verified here, and the signer's signatures are verified by it.
 */
#include "signatures/Minisign.h"

#include "support/MinisignSigner.h"
#include "support/TempDir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace trelin::signatures {
namespace {

using trelin::testing::base64Of;
using trelin::testing::MinisignSigner;

// The lines of a text without their LF: what the cases below change one at a time.
std::vector<std::string> linesOf(const std::string& text) {
    // A newline ends a line and does not start another, so "a\nb" and "a\nb\n" both give {"a",
    // "b"}. Blank lines are kept as empty strings, and a CR stays part of its line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto newline = text.find('\n', start);
        // Without a further newline the length is npos - start, which substr cuts down to the rest
        // of the text.
        lines.push_back(text.substr(start, newline - start));
        if (newline == std::string::npos) {
            break;
        }
        start = newline + 1;
    }
    return lines;
}

// The ending follows the last line too, so linesOf and then joinedLines gives back a text that
// ended in LF. An ending of "\r\n" turns the same lines into a CR LF file.
std::string joinedLines(const std::vector<std::string>& lines, std::string_view ending = "\n") {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += ending;
    }
    return text;
}

// Base64 decoded with no check: the tests' own files are well-formed.
std::string decoded(const std::string& line) {
    static constexpr std::string_view Alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Each character adds six bits at the low end, and a byte is taken as soon as eight are
    // waiting. "Zm8=" brings in 18 bits: "fo" comes out after the second and third characters, and
    // the two bits left over are dropped.
    std::string bytes;
    unsigned accumulator = 0;
    int bits = 0;
    for (const char c : line) {
        const auto value = Alphabet.find(c);
        // The padding '=' is not in the alphabet, so it ends the loop as any other foreign
        // character would.
        if (value == std::string_view::npos) {
            break;
        }
        // Old bits are never cleared; they move up and fall off the top of the unsigned value, and
        // the mask below keeps just the wanted eight.
        accumulator = (accumulator << 6U) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(
                static_cast<char>((accumulator >> static_cast<unsigned>(bits)) & 0xFFU));
        }
    }
    return bytes;
}

// A line of base64 with one bit of its decoded byte at `index` flipped.
std::string flippedByte(const std::string& line, std::size_t index) {
    // The result is encoded anew, so it stays well-formed base64 of the same length. Such a case
    // gets past the format checks and fails on what the bytes mean. An index past the end throws
    // from at().
    std::string bytes = decoded(line);
    bytes.at(index) = static_cast<char>(bytes.at(index) ^ 0x01);
    return base64Of(bytes);
}

constexpr std::string_view Content = "Trelin.db version 2024-06-01\nSelesai:Selesai\n";

// One signature file, the content it is checked against and the expected answer. The signature is
// a function because its text depends on the key pair, which is made when the test runs.
struct VerifyCase {
    const char* what;
    std::function<std::string(const MinisignSigner&)> signature; // the .minisig text
    std::string content = std::string(Content);
    SignatureCheck check;
    std::string trustedComment = {}; // when Valid
};

TEST(MinisignVerify, EachCaseGivesItsAnswer) {
    // Just the first of these three has its key in the list given to verifyDetached. The second
    // has an id of its own and leads to UnknownKey; the third shares the first one's id and gets
    // as far as a failed check, Invalid.
    const MinisignSigner signer;
    const MinisignSigner other;
    const MinisignSigner sameIdOtherPair(signer.keyId());
    const std::string good = signer.sign(Content, "timestamp:1717200000\tfile:Trelin.db");
    const auto goodLines = linesOf(good);
    // Replaces one line of the good file: 0 is the untrusted comment, 1 the signature, 2 the
    // trusted comment and 3 the global signature. It works on a copy, so the cases do not affect
    // one another.
    const auto changed = [&](std::size_t index, std::string line) {
        auto lines = goodLines;
        lines.at(index) = std::move(line);
        return joinedLines(lines);
    };

    // The signature line decodes to 74 bytes: two for the algorithm, eight for the key id and 64
    // for the signature. Flipping byte 2 thus changes the key id and gives UnknownKey, while
    // flipping byte 40 changes the signature and gives Invalid. Wrong lengths and bad base64 are
    // Malformed, whatever the keys. The lambdas hold references to this test's locals, so they can
    // be called only while it runs.
    const std::vector<VerifyCase> cases = {
        {"valid prehashed ED", [&](auto&) { return good; }, std::string(Content),
         SignatureCheck::Valid, "timestamp:1717200000\tfile:Trelin.db"},
        {"valid legacy Ed", [&](auto& s) { return s.sign(Content, "legacy", false); },
         std::string(Content), SignatureCheck::Valid, "legacy"},
        {"valid over empty content", [&](auto& s) { return s.sign("", "empty"); }, "",
         SignatureCheck::Valid, "empty"},
        {"an empty trusted comment", [&](auto& s) { return s.sign(Content, ""); },
         std::string(Content), SignatureCheck::Valid, ""},
        {"a flipped byte in the content", [&](auto&) { return good; },
         "Trelin.db version 2024-06-02\nSelesai:Selesai\n", SignatureCheck::Invalid},
        {"a flipped byte in legacy content",
         [&](auto& s) { return s.sign(Content, "legacy", false); },
         "Trelin.db version 2024-06-02\nSelesai:Selesai\n", SignatureCheck::Invalid},
        {"content one byte longer", [&](auto&) { return good; }, std::string(Content) + "\n",
         SignatureCheck::Invalid},
        {"a flipped byte in the signature",
         [&](auto&) { return changed(1, flippedByte(goodLines[1], 40)); }, std::string(Content),
         SignatureCheck::Invalid},
        {"a flipped byte in the global signature",
         [&](auto&) { return changed(3, flippedByte(goodLines[3], 5)); }, std::string(Content),
         SignatureCheck::Invalid},
        {"an altered trusted comment",
         [&](auto&) { return changed(2, "trusted comment: timestamp:1717200001\tfile:Trelin.db"); },
         std::string(Content), SignatureCheck::Invalid},
        {"a trusted comment cut short",
         [&](auto&) { return changed(2, "trusted comment: timestamp:1717200000"); },
         std::string(Content), SignatureCheck::Invalid},
        {"prehashed turned legacy",
         [&](auto&) {
             // "ED" becomes "Ed", which is also a known algorithm, so the file is still
             // well-formed. The signature was made over the content's hash, though, and is now
             // checked against the content itself.
             std::string blob = decoded(goodLines[1]);
             blob[1] = 'd';
             return changed(1, base64Of(blob));
         },
         std::string(Content), SignatureCheck::Invalid},
        {"a key of another pair with the same id",
         [&](auto&) { return sameIdOtherPair.sign(Content); }, std::string(Content),
         SignatureCheck::Invalid},
        {"an unknown key id", [&](auto&) { return other.sign(Content); }, std::string(Content),
         SignatureCheck::UnknownKey},
        {"a changed key id", [&](auto&) { return changed(1, flippedByte(goodLines[1], 2)); },
         std::string(Content), SignatureCheck::UnknownKey},
        {"an unknown algorithm",
         [&](auto&) {
             std::string blob = decoded(goodLines[1]);
             blob[0] = 'X';
             return changed(1, base64Of(blob));
         },
         std::string(Content), SignatureCheck::Malformed},
        {"algorithm \"eD\"",
         [&](auto&) {
             // Both letters occur in the known names "Ed" and "ED" in another case, so the
             // comparison has to be exact.
             std::string blob = decoded(goodLines[1]);
             blob[0] = 'e';
             blob[1] = 'D';
             return changed(1, base64Of(blob));
         },
         std::string(Content), SignatureCheck::Malformed},
        {"CR LF lines", [&](auto&) { return joinedLines(goodLines, "\r\n"); }, std::string(Content),
         SignatureCheck::Valid, "timestamp:1717200000\tfile:Trelin.db"},
        {"no newline after the last line", [&](auto&) { return good.substr(0, good.size() - 1); },
         std::string(Content), SignatureCheck::Valid, "timestamp:1717200000\tfile:Trelin.db"},
        {"blank lines after the last", [&](auto&) { return good + "\n\r\n"; }, std::string(Content),
         SignatureCheck::Valid, "timestamp:1717200000\tfile:Trelin.db"},
        {"a fifth line", [&](auto&) { return good + "more\n"; }, std::string(Content),
         SignatureCheck::Malformed},
        {"truncated signature base64",
         [&](auto&) { return changed(1, goodLines[1].substr(0, goodLines[1].size() - 4)); },
         std::string(Content), SignatureCheck::Malformed},
        {"truncated global signature base64",
         [&](auto&) { return changed(3, goodLines[3].substr(0, goodLines[3].size() - 1)); },
         std::string(Content), SignatureCheck::Malformed},
        {"a signature blob one byte short",
         [&](auto&) { return changed(1, base64Of(decoded(goodLines[1]).substr(0, 73))); },
         std::string(Content), SignatureCheck::Malformed},
        {"a signature blob one byte long",
         [&](auto&) { return changed(1, base64Of(decoded(goodLines[1]) + "x")); },
         std::string(Content), SignatureCheck::Malformed},
        {"a global signature one byte long",
         [&](auto&) { return changed(3, base64Of(decoded(goodLines[3]) + "x")); },
         std::string(Content), SignatureCheck::Malformed},
        {"a global signature of 63 bytes",
         [&](auto&) { return changed(3, base64Of(decoded(goodLines[3]).substr(0, 63))); },
         std::string(Content), SignatureCheck::Malformed},
        {"a character outside base64",
         [&](auto&) {
             // One character is replaced and none removed, so the length of the line stays right
             // and only the alphabet check can object.
             std::string line = goodLines[1];
             line[10] = '*';
             return changed(1, line);
         },
         std::string(Content), SignatureCheck::Malformed},
        {"base64 without its padding",
         [&](auto&) {
             // The 64 bytes of the global signature take 88 characters, the last two of them '='.
             // Without these, 86 are left, which hold the same bits but are refused.
             std::string line = goodLines[3];
             while (!line.empty() && line.back() == '=') {
                 line.pop_back();
             }
             return changed(3, line);
         },
         std::string(Content), SignatureCheck::Malformed},
        {"a byte from 0x80 up in the base64",
         [&](auto&) {
             // With its top bit dropped 0xC1 would be 'A', a base64 character, so the byte has to
             // be judged by all of its eight bits.
             std::string line = goodLines[1];
             line[20] = '\xC1';
             return changed(1, line);
         },
         std::string(Content), SignatureCheck::Malformed},
        {"a space after the base64", [&](auto&) { return changed(1, goodLines[1] + " "); },
         std::string(Content), SignatureCheck::Malformed},
        {"the global signature line missing",
         [&](auto&) {
             // Three lines are left, each sound by itself; the file is refused for the missing
             // fourth.
             return joinedLines({goodLines[0], goodLines[1], goodLines[2]});
         },
         std::string(Content), SignatureCheck::Malformed},
        {"the untrusted comment missing",
         [&](auto&) {
             // The signature now stands where the untrusted comment belongs: lines are told apart
             // by their position, and the first cannot be left out.
             return joinedLines({goodLines[1], goodLines[2], goodLines[3]});
         },
         std::string(Content), SignatureCheck::Malformed},
        {"the trusted comment's prefix missing",
         [&](auto&) { return changed(2, "timestamp:1717200000\tfile:Trelin.db"); },
         std::string(Content), SignatureCheck::Malformed},
        {"a public key file instead", [&](auto& s) { return s.publicKeyText(); },
         std::string(Content), SignatureCheck::Malformed},
        {"nothing", [&](auto&) { return std::string(); }, std::string(Content),
         SignatureCheck::Malformed},
        {"a trusted comment past the limit",
         [&](auto& s) {
             // Properly signed, so just the one character past the limit makes it Malformed. The
             // next case, exactly at the limit, is Valid.
             return s.sign(Content, std::string(MinisignTrustedCommentLimit + 1, 't'));
         },
         std::string(Content), SignatureCheck::Malformed},
        {"a trusted comment at the limit",
         [&](auto& s) { return s.sign(Content, std::string(MinisignTrustedCommentLimit, 't')); },
         std::string(Content), SignatureCheck::Valid,
         std::string(MinisignTrustedCommentLimit, 't')},
    };

    const std::vector<MinisignKey> keys = {signer.key()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = verifyDetached(c.content, c.signature(signer), keys);
        EXPECT_EQ(result.check, c.check);
        // The trusted comment is handed out only with a Valid answer. For any other it must be
        // empty, so that a caller cannot show a text that was not verified.
        if (c.check == SignatureCheck::Valid) {
            EXPECT_EQ(result.trustedComment, c.trustedComment);
        } else {
            EXPECT_EQ(result.trustedComment, "");
        }
        // In both answers a key with the signature's id was found, so the id reported is the
        // signer's.
        if (c.check == SignatureCheck::Valid || c.check == SignatureCheck::Invalid) {
            EXPECT_EQ(result.keyId, signer.keyId());
        }
    }
}

// The id comes from the signature and not from the key list, so a caller can tell the user which
// key is wanted.
TEST(MinisignVerify, TheUnknownKeyIdIsTheSignaturesOwn) {
    const MinisignSigner signer;
    const MinisignSigner other;
    const std::vector<MinisignKey> keys = {signer.key()};
    const auto result = verifyDetached(Content, other.sign(Content), keys);
    EXPECT_EQ(result.check, SignatureCheck::UnknownKey);
    EXPECT_EQ(result.keyId, other.keyId());
}

// An empty key list is no error of its own: a sound signature gets the same answer as one by a
// stranger's key.
TEST(MinisignVerify, NoKeysKnowsNoSignature) {
    const MinisignSigner signer;
    EXPECT_EQ(verifyDetached(Content, signer.sign(Content), {}).check, SignatureCheck::UnknownKey);
}

TEST(MinisignVerify, SeveralKeysInTheFileTheSecondMatching) {
    const MinisignSigner first;
    const MinisignSigner second;
    const MinisignSigner third;
    // Three key files, one after the other, are read as one: a badLine of 0 says that no line was
    // refused, and the comment before each key is passed over.
    const auto file =
        readPublicKeys(first.publicKeyText() + second.publicKeyText() + third.publicKeyText());
    ASSERT_EQ(file.badLine, 0U);
    ASSERT_EQ(file.keys.size(), 3U);
    EXPECT_EQ(file.keys[1], second.key());
    const auto result = verifyDetached(Content, second.sign(Content, "second"), file.keys);
    EXPECT_EQ(result.check, SignatureCheck::Valid);
    EXPECT_EQ(result.trustedComment, "second");
    EXPECT_EQ(result.keyId, second.keyId());
}

TEST(MinisignVerify, OfTwoKeysWithOneIdTheOneThatVerifiesCounts) {
    const MinisignSigner signer;
    const MinisignSigner impostor(signer.keyId());
    // The key that fails comes first. An id match alone must not end the search, or the first
    // signature below would be Invalid although its own key is second in the list.
    const std::vector<MinisignKey> keys = {impostor.key(), signer.key()};
    EXPECT_EQ(verifyDetached(Content, signer.sign(Content), keys).check, SignatureCheck::Valid);
    EXPECT_EQ(verifyDetached(Content, impostor.sign(Content), keys).check, SignatureCheck::Valid);
    const std::vector<MinisignKey> onlyImpostor = {impostor.key()};
    // With the right key gone the id is still known, so the answer is Invalid and not UnknownKey.
    EXPECT_EQ(verifyDetached(Content, signer.sign(Content), onlyImpostor).check,
              SignatureCheck::Invalid);
}

TEST(MinisignVerify, ALargeContentIsHashedWhole) {
    const MinisignSigner signer;
    // 3 << 20 is 3145728 bytes. The byte changed below is the one at 1572864, far from both ends,
    // so hashing just the beginning or the end of the content would miss it.
    std::string content(3 << 20, 'x');
    const std::vector<MinisignKey> keys = {signer.key()};
    const auto signature = signer.sign(content);
    EXPECT_EQ(verifyDetached(content, signature, keys).check, SignatureCheck::Valid);
    content[content.size() / 2] = 'y';
    EXPECT_EQ(verifyDetached(content, signature, keys).check, SignatureCheck::Invalid);
}

TEST(MinisignVerify, ASignatureFilePastItsLimitIsNotRead) {
    const MinisignSigner signer;
    const std::vector<MinisignKey> keys = {signer.key()};
    const auto signature = signer.sign(Content);
    // Blank lines after the last are otherwise accepted, as the table above shows, so the size
    // alone makes this file Malformed.
    const auto padded = signature + std::string(MinisignSignatureFileLimit, '\n');
    EXPECT_EQ(verifyDetached(Content, padded, keys).check, SignatureCheck::Malformed);
}

// keys is the number of keys read before the first bad line, and badLine is that line's number
// counted from 1, or 0 when there is none.
struct KeyFileCase {
    const char* what;
    std::string text;
    std::size_t keys;
    std::size_t badLine;
};

TEST(MinisignPublicKeys, EachFileGivesItsKeysOrItsFirstBadLine) {
    const MinisignSigner a;
    const MinisignSigner b;
    const std::string lineA = a.publicKeyLine();
    const std::string lineB = b.publicKeyLine();
    // A key line decodes to 42 bytes: two for the algorithm, eight for the id and 32 for the key.
    // These two blobs have 41 and 43 and are still proper base64, so their length is what gets
    // them refused.
    const std::string shortBlob = base64Of(decoded(lineA).substr(0, 41));
    const std::string longBlob = base64Of(decoded(lineA) + "x");
    std::string otherAlgorithm = decoded(lineA);
    // "ED" marks a prehashed signature; a key is accepted with "Ed" alone.
    otherAlgorithm[1] = 'D';
    // The 0xFF bytes make the base64 "RWT" followed by 53 '/', each of which then becomes 0x80.
    // The line is a well-formed key of 42 bytes but for that replacement.
    std::string withHighByte = "Ed" + std::string(40, '\xFF');
    withHighByte = base64Of(withHighByte);
    std::replace(withHighByte.begin(), withHighByte.end(), '/', '\x80');
    const std::vector<KeyFileCase> cases = {
        {"one key as minisign writes it", a.publicKeyText(), 1, 0},
        {"two keys", a.publicKeyText() + b.publicKeyText(), 2, 0},
        {"a bare key line", lineA, 1, 0},
        {"keys without comments", lineA + "\n" + lineB + "\n", 2, 0},
        {"comments and blank lines",
         "\nuntrusted comment: release key\n\n" + lineA + "\n\n  \nuntrusted comment: second\n" +
             "untrusted comment:no space\n" + lineB + "\n\n",
         2, 0},
        {"CR LF lines", "untrusted comment: k\r\n" + lineA + "\r\n\r\n" + lineB + "\r\n", 2, 0},
        {"no newline at the end", a.publicKeyText() + lineB, 2, 0},
        {"empty", "", 0, 0},
        {"only comments", "untrusted comment: nothing\n\n", 0, 0},
        {"a bad line's number", a.publicKeyText() + "\nnot a key\n" + b.publicKeyText(), 1, 4},
        {"a trusted comment is no key file's line", "trusted comment: x\n" + lineA, 0, 1},
        {"a comment prefix in another case", "Untrusted comment: x\n" + lineA, 0, 1},
        {"a blob one byte short", lineA + "\n" + shortBlob + "\n", 1, 2},
        {"a blob one byte long", lineA + "\n" + longBlob + "\n", 1, 2},
        {"truncated base64", lineA.substr(0, lineA.size() - 2) + "\n", 0, 1},
        {"another algorithm", base64Of(otherAlgorithm) + "\n", 0, 1},
        {"a space before the key", " " + lineA + "\n", 0, 1},
        // libsodium 1.0.18 alone would read 0x80 and above as '/' (a fuzzer found it).
        {"a byte from 0x80 up in place of a '/'", withHighByte, 0, 1},
        {"a key's line then a signature file", lineA + "\n" + a.sign(Content), 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = readPublicKeys(c.text);
        EXPECT_EQ(file.keys.size(), c.keys);
        EXPECT_EQ(file.badLine, c.badLine);
    }
}

TEST(MinisignPublicKeys, TheKeysAreReadInOrderWithTheirIds) {
    const MinisignSigner a;
    const MinisignSigner b;
    const auto file = readPublicKeys(a.publicKeyText() + "\n" + b.publicKeyText());
    ASSERT_EQ(file.keys.size(), 2U);
    EXPECT_EQ(file.keys[0], a.key());
    EXPECT_EQ(file.keys[1], b.key());
}

TEST(MinisignKeyId, PrintedAsMinisignDoesTheBytesReversed) {
    // The id is a number stored lowest byte first, so the last byte, 0xEF, is printed first. In
    // the second example the last byte is 0x0E, whose leading zero goes, which leaves 15 digits.
    const std::array<std::uint8_t, 8> id = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(keyIdText(id), "EFCDAB8967452301");
    // Leading zeros are left out, as minisign prints the number.
    EXPECT_EQ(keyIdText({0x8C, 0xD1, 0x37, 0xC3, 0xA0, 0xF6, 0xF1, 0x0E}), "EF1F6A0C337D18C");
    EXPECT_EQ(keyIdText({0x01, 0, 0, 0, 0, 0, 0, 0}), "1");
    EXPECT_EQ(keyIdText({}), "0");
}

#ifndef _WIN32
// The real minisign (Debian's, scripts/setup.sh installs it), run with no standard input and its
// output kept in a file of the folder: its exit status, or -1 when it is not installed.
struct ToolRun {
    int status = -1;
    std::string output;
};

// The arguments are taken by value because the program's name is put in front of them and argv
// points into their strings. Each run overwrites the same log, so its text is returned as a copy
// that outlives the next run.
ToolRun runMinisign(const trelin::testing::TempDir& dir, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "minisign");
    std::vector<char*> argv;
    // The pointers are gathered after the insertion above, which may move the strings, and
    // arguments must stay untouched until the spawn.
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    // The argument list that posix_spawnp takes ends with a null pointer.
    argv.push_back(nullptr);
    const std::string log = dir / "minisign.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as its input, a program that asks for something reads the end of the file and
    // does not wait for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order they were added, so descriptor 1 is already the log when 2
    // becomes its copy. Errors and normal output then share one file position and do not overwrite
    // each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "minisign", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ToolRun run;
    // Nothing was started, so there is no child to wait for; status stays -1 and the output empty.
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is repeated. Only
    // afterwards is status meaningful and the log complete.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // posix_spawnp may report a missing program only through the child's exit status 127.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.output = trelin::testing::readFileBytes(log);
    return run;
}

// Each test gets a fixture object of its own, and with it a new folder, key pair and content file.
class MinisignTool : public ::testing::Test {
protected:
    void SetUp() override {
        // A key pair of this run's own, without a password; it goes with the folder.
        const auto made =
            runMinisign(dir, {"-G", "-W", "-p", dir / "test.pub", "-s", dir / "test.key"});
        // A missing program skips the test, whose body then does not run; any other failure to
        // make the keys is an error.
        if (made.status == -1 || made.status == 127) {
            GTEST_SKIP() << "minisign is not installed (scripts/setup.sh installs it)";
        }
        ASSERT_EQ(made.status, 0) << made.output;
        // The tool's own public key file goes through readPublicKeys, so these tests depend on
        // that reader as well.
        publicKeys = readPublicKeys(trelin::testing::readFileBytes(dir / "test.pub"));
        ASSERT_EQ(publicKeys.badLine, 0U);
        ASSERT_EQ(publicKeys.keys.size(), 1U);
        // The long tail brings the content to 100045 bytes.
        file = dir.write("Trelin.db", std::string(Content) + std::string(100000, 'z'));
    }

    trelin::testing::TempDir dir;
    PublicKeyFile publicKeys;
    std::string file;
};

TEST_F(MinisignTool, ItsPrehashedSignatureIsValid) {
    // With no signature file named, minisign writes it beside the content as Trelin.db.minisig.
    const auto signed_ =
        runMinisign(dir, {"-S", "-s", dir / "test.key", "-m", file, "-t", "versi 2024.06.01"});
    ASSERT_EQ(signed_.status, 0) << signed_.output;
    const auto signature = trelin::testing::readFileBytes(file + ".minisig");
    ASSERT_EQ(signature.substr(0, 21), "untrusted comment: si");
    const auto content = trelin::testing::readFileBytes(file);
    const auto result = verifyDetached(content, signature, publicKeys.keys);
    EXPECT_EQ(result.check, SignatureCheck::Valid);
    EXPECT_EQ(result.trustedComment, "versi 2024.06.01");
    EXPECT_EQ(result.keyId, publicKeys.keys[0].id);
    // Its key id is the one minisign names in the public key file's comment.
    EXPECT_NE(trelin::testing::readFileBytes(dir / "test.pub").find(keyIdText(result.keyId)),
              std::string::npos);
    // One more byte at the end must spoil the signature, which shows that the Valid above depends
    // on the content.
    EXPECT_EQ(verifyDetached(content + "x", signature, publicKeys.keys).check,
              SignatureCheck::Invalid);
}

TEST_F(MinisignTool, ItsDefaultTrustedCommentAndLegacySignatureAreValid) {
    // -l asks for the legacy form, signed over the content itself. Without -t the tool writes its
    // own trusted comment, which begins with "timestamp:".
    const auto signed_ = runMinisign(dir, {"-S", "-l", "-s", dir / "test.key", "-m", file});
    ASSERT_EQ(signed_.status, 0) << signed_.output;
    const auto signature = trelin::testing::readFileBytes(file + ".minisig");
    const auto content = trelin::testing::readFileBytes(file);
    const auto result = verifyDetached(content, signature, publicKeys.keys);
    EXPECT_EQ(result.check, SignatureCheck::Valid);
    EXPECT_EQ(result.trustedComment.substr(0, 10), "timestamp:");
    EXPECT_EQ(verifyDetached(content.substr(1), signature, publicKeys.keys).check,
              SignatureCheck::Invalid);
}

// Checks the signer that the tables above rely on: were it and verifyDetached wrong in the same
// way, those tests would still pass, but minisign would refuse its signatures.
TEST_F(MinisignTool, ItAcceptsTheTestSignersSignaturesAndRefusesAlteredOnes) {
    const MinisignSigner signer;
    const auto publicKey = dir.write("signer.pub", signer.publicKeyText());
    const auto content = trelin::testing::readFileBytes(file);
    for (const bool prehashed : {true, false}) {
        SCOPED_TRACE(prehashed ? "prehashed" : "legacy");
        // minisign -V looks for the signature beside the content under this name, so each write
        // replaces the one that the next run checks.
        dir.write("Trelin.db.minisig",
                  signer.sign(content, "timestamp:0\tfile:Trelin.db", prehashed));
        const auto verified = runMinisign(dir, {"-V", "-p", publicKey, "-m", file});
        EXPECT_EQ(verified.status, 0) << verified.output;
        EXPECT_NE(verified.output.find("Trusted comment: timestamp:0\tfile:Trelin.db"),
                  std::string::npos)
            << verified.output;
        // -H: only the prehashed form.
        const auto hashedOnly = runMinisign(dir, {"-V", "-H", "-p", publicKey, "-m", file});
        EXPECT_EQ(hashedOnly.status == 0, prehashed) << hashedOnly.output;

        // The signature is sound but made for a content one byte longer than the file on disk, so
        // minisign must refuse it in both forms.
        dir.write("Trelin.db.minisig", signer.sign(content + "x", "timestamp:0", prehashed));
        EXPECT_NE(runMinisign(dir, {"-V", "-p", publicKey, "-m", file}).status, 0);
    }
    // Its public key file, read by minisign -P from the base64 line alone too.
    dir.write("Trelin.db.minisig", signer.sign(content));
    EXPECT_EQ(runMinisign(dir, {"-V", "-P", signer.publicKeyLine(), "-m", file}).status, 0);
    // A key of the same id from another pair: minisign refuses it as this module does.
    const MinisignSigner impostor(signer.keyId());
    dir.write("Trelin.db.minisig", impostor.sign(content));
    EXPECT_NE(runMinisign(dir, {"-V", "-p", publicKey, "-m", file}).status, 0);
    // The same signature given to verifyDetached: the id matches and the key does not, hence
    // Invalid.
    const std::vector<MinisignKey> keys = {signer.key()};
    EXPECT_EQ(verifyDetached(content, impostor.sign(content), keys).check, SignatureCheck::Invalid);
}
#endif

} // namespace
} // namespace trelin::signatures
