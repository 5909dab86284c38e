// Lists of many pieces, read and parsed on several threads: every line is taken once, in
// order, and the first damage is found and named by its line in the whole file.

#include "signatures/HashListReading.h"

#include "signatures/HashSignatures.h"
#include "support/Joined.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace trelin::signatures {
namespace {

using Damage = HashListDamage::Kind;
using trelin::testing::joined;

// A file that gives its content in reads of random sizes, as a pipe or a network file may, and
// can fail once `failAt` bytes have been read.
class ChoppyFile final : public platform::InputFile {
public:
    ChoppyFile(std::string content, unsigned seed, std::optional<std::size_t> failAt = std::nullopt)
        : m_content(std::move(content)), m_random(seed), m_failAt(failAt) {}
    std::uint64_t length() const override { return m_content.size(); }
    std::optional<std::size_t> read(std::span<std::byte> into) override {
        if (m_failAt && m_at >= *m_failAt) {
            return std::nullopt;
        }
        const std::size_t most = std::min(into.size(), m_content.size() - m_at);
        const std::size_t count = most == 0 ? 0 : 1 + m_random() % most;
        std::memcpy(into.data(), m_content.data() + m_at, count);
        m_at += count;
        return count;
    }

private:
    std::string m_content;
    std::mt19937 m_random;
    std::optional<std::size_t> m_failAt;
    std::size_t m_at = 0;
};

// The MD5 line of number `n`, its name telling the number: "Line.n".
std::string lineOf(std::size_t n) {
    char digest[33];
    std::snprintf(digest, sizeof digest, "%016zx%016zx", n * 2654435761U, n);
    return joined(digest, ":", std::to_string(100 + n % 5000), ":Line.", std::to_string(n));
}

platform::DigestValue digestOfLine(std::size_t n) {
    platform::DigestValue value;
    const std::uint64_t words[2] = {n * 2654435761U, n};
    for (std::size_t i = 0; i < 16; ++i) {
        value.bytes[i] = static_cast<std::uint8_t>(words[i / 8] >> (56 - 8 * (i % 8)));
    }
    return value;
}

struct PiecesCase {
    const char* what;
    std::size_t lines;                      // "Line.0" to the last
    std::vector<std::size_t> damagedLines;  // these lines (counted from 1) are "nonsense"
    std::optional<std::size_t> longLineAt;  // this line is longer than a piece
    bool finalLineEnd = true;               // the text ends with a line end
    std::optional<std::size_t> failAtBytes; // reading fails there
    std::optional<Damage> damage;
    std::size_t damageLine = 0;
};

TEST(HashListReading, ListsOfManyPiecesAreTakenWholeInOrderOrNotAtAll) {
    const std::size_t many = 3 * HashListPieceSize / 40; // lines for more than three pieces
    const std::vector<PiecesCase> cases = {
        {"sound", many, {}, {}, true, {}, {}},
        {"sound, no line end at the end", many, {}, {}, false, {}, {}},
        {"damage in the first piece", many, {7}, {}, true, {}, Damage::MissingField, 7},
        {"damage in the last piece",
         many,
         {many - 2},
         {},
         true,
         {},
         Damage::MissingField,
         many - 2},
        {"damage in the last line, no line end",
         many,
         {many},
         {},
         false,
         {},
         Damage::MissingField,
         many},
        {"two damaged pieces: the first wins",
         many,
         {many / 2, many - 5, many / 3},
         {},
         true,
         {},
         Damage::MissingField,
         many / 3},
        {"a line longer than a piece",
         many,
         {many - 3},
         many / 2,
         true,
         {},
         Damage::LineTooLong,
         many / 2},
        {"a read fails after two pieces",
         many,
         {},
         {},
         true,
         2 * HashListPieceSize + 100,
         Damage::Unreadable},
        {"a damaged line before a failing read wins",
         many,
         {100},
         {},
         true,
         2 * HashListPieceSize + 100,
         Damage::MissingField,
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        for (std::size_t n = 0; n < c.lines; ++n) {
            const std::size_t line = n + 1;
            if (std::find(c.damagedLines.begin(), c.damagedLines.end(), line) !=
                c.damagedLines.end()) {
                text += "nonsense";
            } else if (c.longLineAt == line) {
                text += joined(lineOf(n), std::string(HashListPieceSize + 10, 'x'));
            } else {
                text += lineOf(n);
            }
            if (n + 1 < c.lines || c.finalLineEnd) {
                text += n % 3 == 0 ? "\r\n" : "\n";
            }
        }
        ASSERT_GT(text.size(), 3 * HashListPieceSize);
        for (const unsigned seed : {1U, 2U}) {
            SCOPED_TRACE(seed);
            ChoppyFile file(text, seed, c.failAtBytes);
            HashSignatures hashes;
            const auto damage = hashes.add(HashListKind::Md5, file);
            ASSERT_EQ(damage.has_value(), c.damage.has_value())
                << (damage ? damage->line : 0) << " " << (damage ? damage->text : "");
            if (damage) {
                EXPECT_EQ(damage->kind, *c.damage);
                EXPECT_EQ(damage->line, c.damageLine);
                EXPECT_TRUE(hashes.empty());
                continue;
            }
            ASSERT_EQ(hashes.signatureCount(), c.lines);
            for (std::size_t n = 0; n < c.lines; n += 1 + n % 97) {
                EXPECT_EQ(hashes.nameOf(platform::DigestKind::Md5, digestOfLine(n), 100 + n % 5000),
                          joined("Line.", std::to_string(n)));
            }
        }
    }
}

TEST(HashListReading, LaterListsFollowTheEarlierOnesAndTheFirstLineOfADigestWins) {
    // The same digests in two lists of many pieces, under other names: the first list's stay.
    std::string first;
    std::string second;
    const std::size_t many = 2 * HashListPieceSize / 40;
    for (std::size_t n = 0; n < many; ++n) {
        first += joined(lineOf(n), "\n");
        second += joined(lineOf(n), ".again\n", lineOf(many + n), "\n");
    }
    HashSignatures hashes;
    ChoppyFile firstFile(first, 3);
    ChoppyFile secondFile(second, 4);
    ASSERT_EQ(hashes.add(HashListKind::Md5, firstFile), std::nullopt);
    ASSERT_EQ(hashes.add(HashListKind::Md5, secondFile), std::nullopt);
    EXPECT_EQ(hashes.signatureCount(), 3 * many);
    for (std::size_t n = 0; n < 2 * many; n += 1 + n % 89) {
        EXPECT_EQ(hashes.nameOf(platform::DigestKind::Md5, digestOfLine(n), 100 + n % 5000),
                  joined("Line.", std::to_string(n)));
    }
}

} // namespace
} // namespace trelin::signatures
