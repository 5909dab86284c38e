#pragma once

#include "platform/Digests.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace trelin::signatures {

// The lines of one digest kind, sorted by digest, length and order, with an index of where each
// range of digests by their upper bits begins: a lookup searches a few neighbouring lines, and
// a million lines are sorted in two passes over them and small sorts, not one large sort. Like
// any sorted table, unlike a hash table, it cannot be slowed much by digests chosen to share
// their upper bits: they only make one range larger, which is then searched in halves.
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

    static std::array<std::uint64_t, Words> wordsOf(const platform::DigestValue& digest) {
        std::array<std::uint64_t, Words> words{};
        for (std::size_t i = 0; i < Words * 8; ++i) {
            words[i / 8] = (words[i / 8] << 8U) | digest.bytes[i];
        }
        return words;
    }

    bool empty() const { return m_lines.empty(); }

    // Lines numbered from 0 that follow the lines numbered before them: their orders are
    // `orderBase` on.
    struct Run {
        std::span<const Line> lines;
        std::uint32_t orderBase = 0;
    };

    // A table of these lines and the `added` runs, sorted and indexed anew; this one is left as
    // it was, so that a list is taken whole or not at all.
    DigestTable with(std::span<const Run> added) const {
        std::vector<Run> runs;
        runs.reserve(added.size() + 1);
        runs.push_back({m_lines, 0});
        runs.insert(runs.end(), added.begin(), added.end());
        DigestTable table;
        table.index(runs);
        table.indexLengths();
        return table;
    }

    // The order of the first line naming `digest` for `length`, or for any length.
    std::optional<std::uint32_t> firstOrder(const std::array<std::uint64_t, Words>& digest,
                                            std::uint64_t length) const {
        if (m_lines.empty()) {
            return std::nullopt;
        }
        const std::size_t range = rangeOf(digest[0]);
        const auto begin = m_lines.begin() + m_rangeStarts[range];
        const auto end = m_lines.begin() + m_rangeStarts[range + 1];
        std::optional<std::uint32_t> first;
        // The lines of exactly this length, then those of any length: the earlier one wins.
        for (const std::uint64_t wanted : {length, std::uint64_t{0}}) {
            const auto found = std::lower_bound(begin, end, Line{digest, wanted, 0});
            if (found != end && found->digest == digest && found->length == wanted &&
                (!first || found->order < *first)) {
                first = found->order;
            }
        }
        return first;
    }

    // Whether a line names `length`, or any length.
    bool hasLength(std::uint64_t length) const {
        return m_anyLength || std::binary_search(m_lengths.begin(), m_lengths.end(), length);
    }

private:
    // About eight lines a range, at most a million ranges.
    static unsigned rangeBitsFor(std::size_t lines) {
        const auto bits = static_cast<unsigned>(std::bit_width(lines));
        return std::min(bits > 3 ? bits - 3 : 0U, 20U);
    }

    std::size_t rangeOf(std::uint64_t firstWord) const {
        return m_rangeBits == 0 ? 0 : static_cast<std::size_t>(firstWord >> (64U - m_rangeBits));
    }

    // Distributes the runs' lines into m_lines by range, then sorts each range.
    void index(const std::vector<Run>& runs) {
        std::size_t total = 0;
        for (const auto& run : runs) {
            total += run.lines.size();
        }
        m_rangeBits = rangeBitsFor(total);
        m_rangeStarts.assign((std::size_t{1} << m_rangeBits) + 1, 0);
        for (const auto& run : runs) {
            for (const auto& line : run.lines) {
                ++m_rangeStarts[rangeOf(line.digest[0]) + 1];
            }
        }
        for (std::size_t i = 1; i < m_rangeStarts.size(); ++i) {
            m_rangeStarts[i] += m_rangeStarts[i - 1];
        }
        std::vector<std::uint32_t> next(m_rangeStarts.begin(), m_rangeStarts.end() - 1);
        m_lines.resize(total);
        for (const auto& run : runs) {
            for (Line line : run.lines) {
                line.order += run.orderBase;
                m_lines[next[rangeOf(line.digest[0])]++] = line;
            }
        }
        for (std::size_t i = 0; i + 1 < m_rangeStarts.size(); ++i) {
            std::sort(m_lines.begin() + m_rangeStarts[i], m_lines.begin() + m_rangeStarts[i + 1]);
        }
    }

    void indexLengths() {
        m_anyLength = false;
        m_lengths.clear();
        m_lengths.reserve(m_lines.size());
        for (const auto& line : m_lines) {
            if (line.length == 0) {
                m_anyLength = true;
            } else {
                m_lengths.push_back(line.length);
            }
        }
        sortNumbers(m_lengths);
        m_lengths.erase(std::unique(m_lengths.begin(), m_lengths.end()), m_lengths.end());
        m_lengths.shrink_to_fit();
    }

    // Sorts by 16 bits at a time from the lowest, only as far as the largest number reaches: a
    // file's length rarely needs more than two passes.
    static void sortNumbers(std::vector<std::uint64_t>& numbers) {
        if (numbers.empty()) {
            return;
        }
        const std::uint64_t largest = *std::max_element(numbers.begin(), numbers.end());
        std::vector<std::uint64_t> other(numbers.size());
        std::vector<std::size_t> starts(std::size_t{1} << 16U);
        for (unsigned shift = 0; shift < 64 && (largest >> shift) != 0; shift += 16) {
            std::fill(starts.begin(), starts.end(), 0);
            for (const auto number : numbers) {
                ++starts[(number >> shift) & 0xFFFFU];
            }
            std::size_t total = 0;
            for (auto& start : starts) {
                total += std::exchange(start, total);
            }
            for (const auto number : numbers) {
                other[starts[(number >> shift) & 0xFFFFU]++] = number;
            }
            numbers.swap(other);
        }
    }

    std::vector<Line> m_lines;
    unsigned m_rangeBits = 0;
    std::vector<std::uint32_t> m_rangeStarts; // the first line of each range, then the end
    std::vector<std::uint64_t> m_lengths;     // sorted, distinct, without "any"
    bool m_anyLength = false;
};

} // namespace trelin::signatures
