// The hash signature tables answer every lookup as a plain reading of the lines in order would:
// the first line naming the digest for that length, or for any length, wins.

#include "platform/Digests.h"
#include "signatures/HashSignatures.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace trelin::signatures {
namespace {

using platform::DigestKind;
using platform::DigestValue;

// Feeds random hash lists to HashSignatures as text and to a simple ordered map as structs, then
// requires equal answers from both. ListMaker makes the lines, textOf spells them out for the
// tables, and Reference takes the same lines in the same order, which matters because the earliest
// line wins across lists. One seeded generator supplies the lines, their spelling and the lengths
// probed, so an added or removed draw changes all the data after it.
struct Line {
    HashListKind list;
    DigestKind kind;
    DigestValue digest;
    std::uint64_t length; // 0: "*"
    std::string name;
};

// Uppercase changes just the letters a to f, so "5a0f" becomes "5A0F". The digest stays the same,
// and the tables must read both spellings alike.
std::string hexOf(DigestKind kind, const DigestValue& digest, bool upper) {
    std::string text = platform::digestText(kind, digest);
    if (upper) {
        for (char& c : text) {
            c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
        }
    }
    return text;
}

// The plain reading: for each list kind, digest and length, the first line that names it.
class Reference {
public:
    void add(const Line& line) {
        const bool allowList = line.list == HashListKind::Allow;
        // An existing key keeps its first place and name. The count rises even then, so a place is
        // the line's position over all lists added so far.
        m_first.try_emplace({allowList, line.kind, line.digest, line.length}, m_count++, line.name);
        (allowList ? m_allowedLengths : m_signatureLengths).insert({line.kind, line.length});
    }

    // At most two lines can answer: the first for this exact length and the first for any length.
    // The lower place wins: with "*" at place 3 and length 500 at place 7, a lookup for 500 gives
    // the name from place 3.
    std::optional<std::string> nameOf(DigestKind kind, const DigestValue& digest,
                                      std::uint64_t length, bool allowList) const {
        if (length == 0) {
            return std::nullopt; // an empty file is never examined
        }
        std::optional<std::pair<std::size_t, std::string>> first;
        for (const std::uint64_t named : {length, std::uint64_t{0}}) {
            const auto found = m_first.find({allowList, kind, digest, named});
            if (found != m_first.end() && (!first || found->second.first < first->first)) {
                first = found->second;
            }
        }
        if (!first) {
            return std::nullopt;
        }
        return first->second;
    }

    // Goes by length alone, whatever the digest. Length 0 gets no special treatment here and would
    // match the any-length lines, so callers must handle it themselves.
    DigestSet kindsFor(std::uint64_t length, bool allowList) const {
        const auto& lengths = allowList ? m_allowedLengths : m_signatureLengths;
        DigestSet kinds;
        for (const auto kind : platform::AllDigestKinds) {
            if (lengths.contains({kind, length}) || lengths.contains({kind, 0})) {
                kinds.add(kind);
            }
        }
        return kinds;
    }

private:
    using Key = std::tuple<bool, DigestKind, DigestValue, std::uint64_t>;
    // The allow flag is part of the key, so an allow line can never answer a signature lookup, nor
    // the reverse.
    std::map<Key, std::pair<std::size_t, std::string>> m_first; // the line's place and name
    std::size_t m_count = 0;
    std::set<std::pair<DigestKind, std::uint64_t>> m_signatureLengths;
    std::set<std::pair<DigestKind, std::uint64_t>> m_allowedLengths;
};

// Lists of random lines that repeat digests, lengths and whole lines, and crowd digests that
// share their first bytes, so that one part of a table holds many lines.
class ListMaker {
public:
    // `anyLength`: some lines name any length ("*").
    ListMaker(unsigned seed, bool anyLength) : m_random(seed), m_anyLength(anyLength) {}

    std::vector<Line> make(HashListKind list, std::size_t count) {
        std::vector<Line> lines;
        for (std::size_t i = 0; i < count; ++i) {
            Line line{list, kindFor(list), {}, 0, {}};
            // One roll steers several choices: below 10 reuses a digest, 10 to 24 joins the crowd,
            // and its remainders below pick the sort of length.
            const auto roll = m_random() % 100;
            if (roll < 10 && !m_made.empty()) {
                // A digest seen before, of that kind, under another length or the same.
                const Line& earlier = m_made[m_random() % m_made.size()];
                // An allow list takes any kind, but a signature list takes just its own. If the
                // earlier line does not fit, the digest stays at its default and a fresh one is
                // drawn below.
                if (list == HashListKind::Allow || list == kindList(earlier.kind)) {
                    line.kind = earlier.kind;
                    line.digest = earlier.digest;
                }
            }
            if (line.digest == DigestValue{}) {
                // Bytes past the kind's length keep their default, so whole digest values can be
                // compared and used as map keys.
                for (std::size_t b = 0; b < platform::digestLength(line.kind); ++b) {
                    line.digest.bytes[b] = static_cast<std::uint8_t>(m_random());
                }
                if (roll >= 10 && roll < 25) {
                    line.digest.bytes[0] = 0x5A; // a crowd sharing their first three bytes
                    line.digest.bytes[1] = 0xA5;
                    line.digest.bytes[2] = 0x0F;
                }
            }
            // Lengths of every width: small, past 16 bits and past 32.
            const std::uint64_t wide = (std::uint64_t{m_random()} << 32U) | m_random();
            // A multiple of 13 gives any length, where allowed. Otherwise a multiple of 5 gives a
            // range of 16 to 41 bits: roll 25 draws from 1 to 2^41. The rest fall between 1 and
            // 3000, so many lines share lengths.
            line.length = m_anyLength && roll % 13 == 0 ? 0
                          : roll % 5 == 0 ? 1 + wide % (std::uint64_t{1} << (16 + roll % 30))
                                          : 1 + m_random() % 3000;
            // Numbered across all lists of this maker, so a returned name tells exactly which line
            // answered.
            line.name = "Name." + std::to_string(m_names++);
            lines.push_back(line);
            m_made.push_back(line);
        }
        return lines;
    }

    std::mt19937& random() { return m_random; }

private:
    // Both SHA kinds share one list. Allow is never returned, so the caller tests for it
    // separately.
    static HashListKind kindList(DigestKind kind) {
        return kind == DigestKind::Md5 ? HashListKind::Md5 : HashListKind::Sha;
    }
    DigestKind kindFor(HashListKind list) {
        switch (list) {
        case HashListKind::Md5:
            return DigestKind::Md5;
        case HashListKind::Sha:
            return m_random() % 2 == 0 ? DigestKind::Sha1 : DigestKind::Sha256;
        case HashListKind::Allow:
            break;
        }
        // The 3 must not exceed the number of kinds in the array.
        return platform::AllDigestKinds[m_random() % 3];
    }

    std::mt19937 m_random;
    bool m_anyLength;
    // Kept across calls, so a later list can repeat digests of an earlier one.
    std::vector<Line> m_made;
    std::size_t m_names = 0;
};

// Writes digest, length and name with colons between, mixing letter case and line ends. The
// occasional blank line has no counterpart in the reference, so the tables must pass over it.
std::string textOf(const std::vector<Line>& lines, std::mt19937& random) {
    std::string text;
    for (const auto& line : lines) {
        text += hexOf(line.kind, line.digest, random() % 4 == 0);
        text += ':';
        text += line.length == 0 ? "*" : std::to_string(line.length);
        text += ':';
        text += line.name;
        text += random() % 7 == 0 ? "\r\n" : "\n";
        if (random() % 50 == 0) {
            text += "\n";
        }
    }
    return text;
}

struct AgreementCase {
    const char* what;
    bool anyLength;                                          // some lines name any length
    std::vector<std::pair<HashListKind, std::size_t>> lists; // added in this order
};

TEST(HashLookupAgreement, EveryLookupAgreesWithAPlainReadingOfTheLines) {
    const std::vector<AgreementCase> cases = {
        {"one small list", true, {{HashListKind::Md5, 40}}},
        {"one large list", true, {{HashListKind::Md5, 70'000}}},
        {"one large list, no line for any length", false, {{HashListKind::Md5, 70'000}}},
        {"several lists of every kind",
         true,
         {{HashListKind::Md5, 30'000},
          {HashListKind::Sha, 20'000},
          {HashListKind::Allow, 5'000},
          {HashListKind::Md5, 20'000},
          {HashListKind::Allow, 300}}},
        {"several lists, no line for any length",
         false,
         {{HashListKind::Sha, 20'000}, {HashListKind::Allow, 5'000}, {HashListKind::Md5, 20'000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same seed for each case, with a new maker, so a case gives the same data whichever
        // cases run before it.
        ListMaker maker(11, c.anyLength);
        HashSignatures hashes;
        Reference reference;
        std::vector<Line> all;
        for (const auto& [list, count] : c.lists) {
            const auto lines = maker.make(list, count);
            ASSERT_EQ(
                hashes.add(list, platform::ByteBuffer::holding(textOf(lines, maker.random()))),
                std::nullopt);
            for (const auto& line : lines) {
                reference.add(line);
                all.push_back(line);
            }
        }

        // Each line's digest under its own length, its neighbours, and one a line names.
        std::size_t found = 0;
        // Caps the work near 3000 lines: 70'000 lines give a step of 24 and 2917 probes, while 40
        // lines are all probed.
        for (std::size_t i = 0; i < all.size(); i += 1 + all.size() / 3000) {
            const Line& line = all[i];
            // For an any-length line the first value is 0, which must find nothing, and the second
            // is 1, which must find a name.
            for (const std::uint64_t length :
                 {line.length, line.length + 1, std::uint64_t{1} + maker.random()() % 3000}) {
                const bool allowList = line.list == HashListKind::Allow;
                const auto want = reference.nameOf(line.kind, line.digest, length, allowList);
                // The allow list answers yes or no, so just the presence of a match can be
                // compared.
                if (allowList) {
                    EXPECT_EQ(hashes.allows(line.kind, line.digest, length), want.has_value());
                } else {
                    const auto got = hashes.nameOf(line.kind, line.digest, length);
                    // Asserted so that both values exist before they are dereferenced.
                    ASSERT_EQ(got.has_value(), want.has_value()) << line.name << " " << length;
                    if (got) {
                        EXPECT_EQ(*got, *want);
                    }
                }
                found += want.has_value() ? 1U : 0U;
                if (length != 0) {
                    EXPECT_EQ(hashes.signatureKindsFor(length), reference.kindsFor(length, false));
                    EXPECT_EQ(hashes.allowedKindsFor(length), reference.kindsFor(length, true));
                }
            }
        }
        // Guards against a run in which both sides agree merely because nothing matched.
        EXPECT_GT(found, 0u);
        // A digest no line names is never found, nor a line's digest of another kind.
        DigestValue other;
        // Starts with the crowd's three bytes and differs after them, so a table that compared too
        // few bytes would wrongly find it.
        other.bytes[0] = 0x5A;
        other.bytes[1] = 0xA5;
        other.bytes[2] = 0x0F;
        for (const auto kind : platform::AllDigestKinds) {
            EXPECT_EQ(hashes.nameOf(kind, other, 5), std::nullopt);
        }
        // Runs from 0 to 3094, just past the common range of 3000, where mainly wide or any-length
        // lines can contribute kinds.
        for (std::uint64_t length = 0; length < 3100; length += 7) {
            EXPECT_EQ(hashes.signatureKindsFor(length),
                      length == 0 ? DigestSet{} : reference.kindsFor(length, false))
                << length;
            EXPECT_EQ(hashes.allowedKindsFor(length),
                      length == 0 ? DigestSet{} : reference.kindsFor(length, true))
                << length;
        }
    }
}

} // namespace
} // namespace trelin::signatures
