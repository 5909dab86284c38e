#include "signatures/DigestTable.h"

#include "signatures/InParallel.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace trelin::signatures {
namespace {

// About eight lines a range, at most a million ranges.
unsigned rangeBitsFor(std::size_t lines) {
    const auto bits = static_cast<unsigned>(std::bit_width(lines));
    return std::min(bits > 3 ? bits - 3 : 0U, 20U);
}

// Tables of fewer lines are made on the calling thread alone: threads would cost more.
constexpr std::size_t LinesForThreads = 1U << 16U;
// The parts a large table is spread into first, by the digests' first byte, each then sorted
// and indexed apart.
constexpr unsigned PartBits = 8;
constexpr std::size_t Parts = std::size_t{1} << PartBits;

std::size_t partOf(std::uint64_t firstWord) {
    return static_cast<std::size_t>(firstWord >> (64U - PartBits));
}

constexpr std::size_t Widths = 65; // the bit widths of 64-bit numbers, 0 to 64

std::size_t widthOf(std::uint64_t number) {
    return static_cast<std::size_t>(std::bit_width(number));
}

} // namespace

template <std::size_t Words>
DigestTable<Words> DigestTable<Words>::with(std::span<const Run> added) const {
    std::vector<Run> runs;
    runs.reserve(added.size() + 1);
    runs.push_back({lines(), 0});
    runs.insert(runs.end(), added.begin(), added.end());
    DigestTable table;
    table.index(runs);
    table.indexLengths(runs);
    return table;
}

template <std::size_t Words>
std::optional<std::uint32_t>
DigestTable<Words>::firstOrder(const std::array<std::uint64_t, Words>& digest,
                               std::uint64_t length) const {
    if (m_count == 0) {
        return std::nullopt;
    }
    const std::size_t range = rangeOf(digest[0]);
    const Line* const begin = m_lines.get() + m_rangeStarts[range];
    const Line* const end = m_lines.get() + m_rangeStarts[range + 1];
    std::optional<std::uint32_t> first;
    // The lines of exactly this length, then those of any length: the earlier one wins.
    for (const std::uint64_t wanted : {length, std::uint64_t{0}}) {
        const Line* const found = std::lower_bound(begin, end, Line{digest, wanted, 0});
        if (found != end && found->digest == digest && found->length == wanted &&
            (!first || found->order < *first)) {
            first = found->order;
        }
    }
    return first;
}

template <std::size_t Words> bool DigestTable<Words>::hasLength(std::uint64_t length) const {
    return m_anyLength || std::binary_search(m_lengths.begin(), m_lengths.end(), length);
}

template <std::size_t Words> void DigestTable<Words>::index(const std::vector<Run>& runs) {
    std::size_t total = 0;
    for (const auto& run : runs) {
        total += run.lines.size();
    }
    m_count = total;
    // Not cleared first: every line is written below, by the thread that placed it.
    m_lines = std::make_unique_for_overwrite<Line[]>(total);
    m_rangeBits = rangeBitsFor(total);
    const std::size_t ranges = std::size_t{1} << m_rangeBits;
    m_rangeStarts.assign(ranges + 1, 0);
    const std::size_t threads = total < LinesForThreads ? 1 : loadThreads();
    const bool inParts = threads > 1 && m_rangeBits >= PartBits;

    // Where each run's lines of each part (or, made on one thread, of each range) go.
    const std::size_t slots = inParts ? Parts : ranges;
    const auto slotOf = [&](const Line& line) {
        return inParts ? partOf(line.digest[0]) : rangeOf(line.digest[0]);
    };
    std::vector<std::vector<std::uint32_t>> next(runs.size());
    inParallel(runs.size(), threads, [&](std::size_t r) {
        next[r].assign(slots, 0);
        for (const auto& line : runs[r].lines) {
            ++next[r][slotOf(line)];
        }
    });
    std::vector<std::uint32_t> slotStarts(slots + 1, 0);
    std::uint32_t at = 0;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        slotStarts[slot] = at;
        for (auto& counts : next) {
            at += std::exchange(counts[slot], at);
        }
    }
    slotStarts[slots] = at;
    inParallel(runs.size(), threads, [&](std::size_t r) {
        for (Line line : runs[r].lines) {
            line.order += runs[r].orderBase;
            m_lines[next[r][slotOf(line)]++] = line;
        }
    });

    // Each slot sorted; in parts, each part's ranges found in its sorted lines.
    inParallel(slots, threads, [&](std::size_t slot) {
        Line* const begin = m_lines.get() + slotStarts[slot];
        Line* const end = m_lines.get() + slotStarts[slot + 1];
        std::sort(begin, end);
        if (!inParts) {
            m_rangeStarts[slot] = slotStarts[slot];
            return;
        }
        const std::size_t perPart = ranges / Parts;
        std::uint32_t line = slotStarts[slot];
        for (std::size_t range = slot * perPart; range < (slot + 1) * perPart; ++range) {
            while (line < slotStarts[slot + 1] && rangeOf(m_lines[line].digest[0]) < range) {
                ++line;
            }
            m_rangeStarts[range] = line;
        }
    });
    m_rangeStarts[ranges] = static_cast<std::uint32_t>(total);
}

// The lengths sorted, without repeats. Lengths of one bit width are spread apart first, each
// run on a thread, since lengths spread like real files' span many widths; each width is then
// sorted on its own.
template <std::size_t Words> void DigestTable<Words>::indexLengths(const std::vector<Run>& runs) {
    const std::size_t threads = m_count < LinesForThreads ? 1 : loadThreads();
    std::vector<std::array<std::size_t, Widths>> next(runs.size());
    std::vector<char> anyLength(runs.size(), 0);
    inParallel(runs.size(), threads, [&](std::size_t r) {
        next[r].fill(0);
        for (const auto& line : runs[r].lines) {
            if (line.length == 0) {
                anyLength[r] = 1;
            } else {
                ++next[r][widthOf(line.length)];
            }
        }
    });
    m_anyLength = std::find(anyLength.begin(), anyLength.end(), 1) != anyLength.end();
    std::array<std::size_t, Widths + 1> starts{};
    std::size_t at = 0;
    for (std::size_t width = 0; width < Widths; ++width) {
        starts[width] = at;
        for (auto& counts : next) {
            at += std::exchange(counts[width], at);
        }
    }
    starts[Widths] = at;
    std::vector<std::uint64_t> spread(at);
    inParallel(runs.size(), threads, [&](std::size_t r) {
        for (const auto& line : runs[r].lines) {
            if (line.length != 0) {
                spread[next[r][widthOf(line.length)]++] = line.length;
            }
        }
    });
    std::array<std::size_t, Widths> kept{};
    inParallel(Widths, threads, [&](std::size_t width) {
        const auto begin = spread.begin() + static_cast<std::ptrdiff_t>(starts[width]);
        const auto end = spread.begin() + static_cast<std::ptrdiff_t>(starts[width + 1]);
        std::sort(begin, end);
        kept[width] = static_cast<std::size_t>(std::unique(begin, end) - begin);
    });
    std::size_t distinct = 0;
    for (const auto count : kept) {
        distinct += count;
    }
    m_lengths.clear();
    m_lengths.reserve(distinct);
    for (std::size_t width = 0; width < Widths; ++width) {
        const auto begin = spread.begin() + static_cast<std::ptrdiff_t>(starts[width]);
        m_lengths.insert(m_lengths.end(), begin, begin + static_cast<std::ptrdiff_t>(kept[width]));
    }
}

template class DigestTable<2>;
template class DigestTable<3>;
template class DigestTable<4>;

} // namespace trelin::signatures
