#include "signatures/PatternSet.h"

#include <algorithm>
#include <string_view>

namespace trelin::signatures {
namespace {
constexpr std::size_t StreamPieceSize = 1 << 20;
}

PatternSet::PatternSet(std::vector<std::string> patterns) : m_patterns(std::move(patterns)) {
    m_searchers.reserve(m_patterns.size());
    for (const auto& pattern : m_patterns) {
        m_searchers.emplace_back(pattern.begin(), pattern.end());
        m_longest = std::max(m_longest, pattern.size());
    }
}

bool PatternSet::occursIn(std::size_t index, std::string_view content) const {
    if (m_patterns[index].size() > content.size()) {
        return false;
    }
    const auto [begin, end] = m_searchers[index](content.begin(), content.end());
    return begin != end || m_patterns[index].empty();
}

std::optional<std::size_t> PatternSet::firstMatch(std::span<const std::byte> content) const {
    const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
    for (std::size_t i = 0; i < m_patterns.size(); ++i) {
        if (occursIn(i, text)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<bool>> PatternSet::occurrencesIn(platform::InputFile& file) const {
    std::vector<bool> found(m_patterns.size(), false);
    // Each window holds the tail of the previous piece, so a match across two pieces is seen.
    const std::size_t carry = m_longest > 0 ? m_longest - 1 : 0;
    std::vector<std::byte> window(carry + StreamPieceSize);
    std::size_t held = 0;
    for (;;) {
        const auto got = file.read(std::span(window).subspan(held));
        if (!got) {
            return std::nullopt;
        }
        if (*got == 0) {
            return found;
        }
        held += *got;
        const std::string_view text(reinterpret_cast<const char*>(window.data()), held);
        for (std::size_t i = 0; i < m_patterns.size(); ++i) {
            if (!found[i]) {
                found[i] = occursIn(i, text);
            }
        }
        const std::size_t keep = std::min(carry, held);
        std::copy(window.begin() + static_cast<std::ptrdiff_t>(held - keep),
                  window.begin() + static_cast<std::ptrdiff_t>(held), window.begin());
        held = keep;
    }
}

} // namespace trelin::signatures
