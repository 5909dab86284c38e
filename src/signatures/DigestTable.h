#pragma once

#include "platform/Digests.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace trelin::signatures {

// The lines of one digest kind, sorted by digest, length and order, with an index of where each
// range of digests by their upper bits begins: a lookup searches a few neighbouring lines, and
// a million lines are sorted in two passes over them and small sorts, not one large sort, on a
// few threads. Like any sorted table, unlike a hash table, it cannot be slowed much by digests
// chosen to share their upper bits: they only make one range larger, which is then searched in
// halves.
template <std::size_t Words> class DigestTable {
public:
    // A line: the digest as big-endian words (so they sort as its bytes do), its length (0:
    // any) and its place among all lines added.
    struct Line {
        std::array<std::uint64_t, Words> digest;
        std::uint64_t length;
        std::uint32_t order;
        friend auto operator<=>(const Line&, const Line&) = default;
    };

    // Lines numbered from 0 that follow the lines numbered before them: their orders are
    // `orderBase` on.
    struct Run {
        std::span<const Line> lines;
        std::uint32_t orderBase = 0;
    };

    static std::array<std::uint64_t, Words> wordsOf(const platform::DigestValue& digest) {
        std::array<std::uint64_t, Words> words{};
        for (std::size_t i = 0; i < Words * 8; ++i) {
            words[i / 8] = (words[i / 8] << 8U) | digest.bytes[i];
        }
        return words;
    }

    bool empty() const { return m_count == 0; }

    // A table of these lines and the `added` runs, sorted and indexed anew; this one is left as
    // it was, so that a list is taken whole or not at all.
    DigestTable with(std::span<const Run> added) const;

    // The order of the first line naming `digest` for `length`, or for any length.
    std::optional<std::uint32_t> firstOrder(const std::array<std::uint64_t, Words>& digest,
                                            std::uint64_t length) const;

    // Whether a line names `length`, or any length.
    bool hasLength(std::uint64_t length) const;
    // The lengths its lines name, sorted and distinct, and whether one names any length.
    const std::vector<std::uint64_t>& lengths() const { return m_lengths; }
    bool anyLength() const { return m_anyLength; }

private:
    std::span<const Line> lines() const { return {m_lines.get(), m_count}; }
    std::size_t rangeOf(std::uint64_t firstWord) const {
        return m_rangeBits == 0 ? 0 : static_cast<std::size_t>(firstWord >> (64U - m_rangeBits));
    }
    void index(const std::vector<Run>& runs);
    void indexLengths(const std::vector<Run>& runs);

    std::unique_ptr<Line[]> m_lines; // m_count of them, sorted
    std::size_t m_count = 0;
    unsigned m_rangeBits = 0;
    std::vector<std::uint32_t> m_rangeStarts; // the first line of each range, then the end
    std::vector<std::uint64_t> m_lengths;     // sorted, distinct, without "any"
    bool m_anyLength = false;
};

extern template class DigestTable<2>;
extern template class DigestTable<3>;
extern template class DigestTable<4>;

} // namespace trelin::signatures
