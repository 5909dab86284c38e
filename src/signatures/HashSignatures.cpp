/*
 * Merges hash lists in memory and answers lookups by digest kind, digest and file length. Each
 * `add` reads a whole list into pieces, numbers its lines on from m_lineCount and rebuilds the
 * tables that gain lines; a list with any damage changes nothing. Signatures and allowed files
 * have separate tables but share one numbering, through which m_nameBlocks leads from a line's
 * order back to its name. Lookups pick the table of the digest's kind, take the lowest matching
 * order and, for signatures, fetch the name by it.
 */
#include "signatures/HashSignatures.h"

#include "signatures/HashListReading.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace trelin::signatures {

using platform::DigestKind;
using platform::DigestValue;

namespace {

// Only `text` is folded, and only A to Z, so `ending` must be given in lower case: "MAIN.HDB" ends
// with ".hdb", but nothing would end with ".HDB".
bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) {
        return false;
    }
    const auto tail = text.substr(text.size() - ending.size());
    return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

// A list's text, read as a file is.
class TextFile final : public platform::InputFile {
public:
    // Keeps a view, not a copy: the bytes must outlive the reading.
    explicit TextFile(std::span<const std::byte> text) : m_text(text) {}
    std::uint64_t length() const override { return m_text.size(); }
    std::optional<std::size_t> read(std::span<std::byte> into) override {
        // m_at never passes the size, so the subtraction cannot wrap; at the end the count is 0,
        // which the reader takes as the end of the file.
        const std::size_t count = std::min(into.size(), m_text.size() - m_at);
        std::copy_n(m_text.begin() + static_cast<std::ptrdiff_t>(m_at), count, into.begin());
        m_at += count;
        return count;
    }

private:
    std::span<const std::byte> m_text;
    std::size_t m_at = 0;
};

} // namespace

std::optional<HashListKind> hashListKindOf(std::string_view fileName) {
    if (endsWithIgnoringCase(fileName, ".hdb")) {
        return HashListKind::Md5;
    }
    if (endsWithIgnoringCase(fileName, ".hsb")) {
        return HashListKind::Sha;
    }
    if (endsWithIgnoringCase(fileName, ".fp")) {
        return HashListKind::Allow;
    }
    return std::nullopt;
}

// The tables are of different types, so `use` must accept each of them and return the same type
// for all.
template <typename Use>
auto HashSignatures::withTable(const Tables& tables, DigestKind kind, Use&& use) {
    switch (kind) {
    case DigestKind::Md5:
        return use(tables.md5);
    case DigestKind::Sha1:
        return use(tables.sha1);
    case DigestKind::Sha256:
        break;
    }
    return use(tables.sha256);
}

std::optional<HashListDamage> HashSignatures::add(HashListKind kind, platform::InputFile& file) {
    ReadHashList read = readHashList(kind, file);
    if (read.damage) {
        return read.damage;
    }
    std::size_t lines = 0;
    for (const auto& piece : read.pieces) {
        lines += piece.names.size();
    }
    // Orders and table positions are 32 bits wide, and both kinds of list draw on the same count.
    if (m_lineCount + lines >= std::numeric_limits<std::uint32_t>::max()) {
        return HashListDamage{.kind = HashListDamage::Kind::TooLarge, .list = kind};
    }
    // Each piece numbers its lines from 0: they follow those of the pieces before it.
    std::vector<DigestTable<2>::Run> md5;
    std::vector<DigestTable<3>::Run> sha1;
    std::vector<DigestTable<4>::Run> sha256;
    std::vector<NameBlock> blocks;
    std::size_t order = m_lineCount;
    for (auto& piece : read.pieces) {
        const auto base = static_cast<std::uint32_t>(order);
        // The runs only view the pieces' vectors, so `read.pieces` must stay untouched until the
        // tables are built. With 10 lines held and pieces of 3 and 2 names, the bases are 10 and
        // 13, and the last line gets order 14. The three kinds share a base because a piece
        // numbers its lines across kinds.
        md5.push_back({piece.md5, base});
        sha1.push_back({piece.sha1, base});
        sha256.push_back({piece.sha256, base});
        order += piece.names.size();
    }
    // Sound: only now does any of it count, and only once all of it has room.
    Tables& tables = kind == HashListKind::Allow ? m_allowed : m_signatures;
    // Gives nothing when no run has a line for this table, which spares sorting it again: an .hdb
    // list rebuilds the MD5 table alone.
    const auto rebuilt = [](const auto& table, const auto& runs) {
        const bool added = std::any_of(runs.begin(), runs.end(),
                                       [](const auto& run) { return !run.lines.empty(); });
        return added ? std::optional(table.with(runs)) : std::nullopt;
    };
    auto newMd5 = rebuilt(tables.md5, md5);
    auto newSha1 = rebuilt(tables.sha1, sha1);
    auto newSha256 = rebuilt(tables.sha256, sha256);
    // The last step that allocates. The moves and push_backs after it need no more room, so an
    // exception up to here leaves the object as it was.
    m_nameBlocks.reserve(m_nameBlocks.size() + read.pieces.size());
    if (newMd5) {
        tables.md5 = std::move(*newMd5);
    }
    if (newSha1) {
        tables.sha1 = std::move(*newSha1);
    }
    if (newSha256) {
        tables.sha256 = std::move(*newSha256);
    }
    order = m_lineCount;
    for (auto& piece : read.pieces) {
        if (piece.names.size() != 0) {
            // Taken before the names are moved out, since their size cannot be relied on
            // afterwards.
            const std::size_t count = piece.names.size();
            m_nameBlocks.push_back({static_cast<std::uint32_t>(order), std::move(piece.names)});
            order += count;
        }
    }
    m_lineCount += lines;
    // Allowed lines use up orders but are not counted as signatures.
    if (kind != HashListKind::Allow) {
        m_signatureCount += lines;
    }
    return std::nullopt;
}

std::optional<HashListDamage> HashSignatures::add(HashListKind kind,
                                                  const platform::ByteBuffer& text) {
    TextFile file(text.bytes());
    return add(kind, file);
}

// Finds the first block that starts after `order`; the one before it holds the name. With blocks
// starting at 0, 10 and 13, order 12 gives the block at 10 and its name 2. `order` must come from
// a table, as there is no block to step back to when none is held.
std::string_view HashSignatures::nameAt(std::uint32_t order) const {
    const auto after = std::upper_bound(
        m_nameBlocks.begin(), m_nameBlocks.end(), order,
        [](std::uint32_t wanted, const NameBlock& block) { return wanted < block.firstOrder; });
    const NameBlock& block = *(after - 1);
    return block.names[order - block.firstOrder];
}

// Tells which digests could match a file of this length, so that the others need not be computed.
// One line for any length makes its kind count for every length but 0.
DigestSet HashSignatures::kindsFor(const Tables& tables, std::uint64_t length) {
    DigestSet kinds;
    if (length == 0) {
        return kinds;
    }
    for (const auto kind : platform::AllDigestKinds) {
        if (withTable(tables, kind, [&](const auto& table) { return table.hasLength(length); })) {
            kinds.add(kind);
        }
    }
    return kinds;
}

std::optional<std::uint32_t> HashSignatures::firstOrder(const Tables& tables, DigestKind kind,
                                                        const DigestValue& digest,
                                                        std::uint64_t length) {
    // In a table 0 stands for any length, so an empty file looked up as 0 would match those lines.
    if (length == 0) {
        return std::nullopt;
    }
    return withTable(tables, kind, [&](const auto& table) {
        // wordsOf is static; reached through `table`, it splits the digest into that table's
        // number of words.
        return table.firstOrder(table.wordsOf(digest), length);
    });
}

// Covers just what kindsFor depends on, so lists that differ only in digests or names give the
// same value.
std::uint64_t HashSignatures::plansFingerprint() const {
    // FNV-1a over every table's "any length" and lengths, each table's marked apart.
    std::uint64_t value = 0xCBF29CE484222325ULL;
    // Takes the low byte first by shifting, so the machine's byte order does not matter; the
    // product wraps modulo 2^64.
    const auto mix = [&value](std::uint64_t number) {
        for (int byte = 0; byte < 8; ++byte) {
            value = (value ^ ((number >> (8 * byte)) & 0xFF)) * 0x100000001B3ULL;
        }
    };
    for (const Tables* tables : {&m_signatures, &m_allowed}) {
        for (const auto kind : platform::AllDigestKinds) {
            withTable(*tables, kind, [&](const auto& table) {
                mix(table.anyLength() ? 1 : 2);
                // The count shows where a table's lengths stop, so a length of 1 or 2 cannot pass
                // for the next table's mark.
                mix(table.lengths().size());
                for (const auto length : table.lengths()) {
                    mix(length);
                }
            });
        }
    }
    return value;
}

DigestSet HashSignatures::signatureKindsFor(std::uint64_t length) const {
    return kindsFor(m_signatures, length);
}

DigestSet HashSignatures::allowedKindsFor(std::uint64_t length) const {
    return kindsFor(m_allowed, length);
}

// The view points into a name block: do not keep it across an `add`, which may move the blocks.
std::optional<std::string_view> HashSignatures::nameOf(DigestKind kind, const DigestValue& digest,
                                                       std::uint64_t length) const {
    const auto order = firstOrder(m_signatures, kind, digest, length);
    if (!order) {
        return std::nullopt;
    }
    return nameAt(*order);
}

bool HashSignatures::allows(DigestKind kind, const DigestValue& digest,
                            std::uint64_t length) const {
    return firstOrder(m_allowed, kind, digest, length).has_value();
}

// Made once, at the first call, even when several threads call together.
const HashSignatures& noHashSignatures() {
    static const HashSignatures none;
    return none;
}

} // namespace trelin::signatures
