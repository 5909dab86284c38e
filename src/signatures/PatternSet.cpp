#include "signatures/PatternSet.h"

#include <algorithm>
#include <limits>
#include <string_view>

#ifdef TRELIN_HAVE_HYPERSCAN
#include <hs/hs.h>
#endif

namespace trelin::signatures {

#ifdef TRELIN_HAVE_HYPERSCAN
// The patterns compiled as literals (they hold NUL bytes), each reported once. Matches come
// by where they end, so every matching pattern is collected and the first in list order wins.
struct PatternSet::Accelerator {
    hs_database_t* database = nullptr;
    hs_scratch_t* scratch = nullptr;

    ~Accelerator() {
        hs_free_scratch(scratch);
        hs_free_database(database);
    }

    static std::unique_ptr<Accelerator> compile(const std::vector<std::string>& patterns) {
        std::vector<const char*> expressions;
        std::vector<std::size_t> lengths;
        std::vector<unsigned> ids;
        std::vector<unsigned> flags;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            if (patterns[i].empty()) {
                continue; // not a literal Hyperscan takes; the searchers answer for it
            }
            expressions.push_back(patterns[i].data());
            lengths.push_back(patterns[i].size());
            ids.push_back(static_cast<unsigned>(i));
            flags.push_back(HS_FLAG_SINGLEMATCH);
        }
        if (expressions.empty() || hs_valid_platform() != HS_SUCCESS) {
            return nullptr;
        }
        auto accelerator = std::make_unique<Accelerator>();
        hs_compile_error_t* error = nullptr;
        if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                                 static_cast<unsigned>(expressions.size()), HS_MODE_BLOCK, nullptr,
                                 &accelerator->database, &error) != HS_SUCCESS) {
            hs_free_compile_error(error);
            return nullptr;
        }
        if (hs_alloc_scratch(accelerator->database, &accelerator->scratch) != HS_SUCCESS) {
            return nullptr;
        }
        return accelerator;
    }

    // The smallest id that occurs; nothing when none does or the scan fails.
    std::optional<std::size_t> firstMatch(std::string_view content) const {
        unsigned first = std::numeric_limits<unsigned>::max();
        const auto onMatch = [](unsigned id, unsigned long long, unsigned long long, unsigned,
                                void* context) -> int {
            auto& smallest = *static_cast<unsigned*>(context);
            smallest = std::min(smallest, id);
            return smallest == 0 ? 1 : 0; // nothing can come before the first pattern
        };
        const hs_error_t result =
            hs_scan(database, content.data(), static_cast<unsigned>(content.size()), 0, scratch,
                    onMatch, &first);
        if (result != HS_SUCCESS && result != HS_SCAN_TERMINATED) {
            return std::nullopt;
        }
        if (first == std::numeric_limits<unsigned>::max()) {
            return std::nullopt;
        }
        return first;
    }
};
#else
struct PatternSet::Accelerator {
    static std::unique_ptr<Accelerator> compile(const std::vector<std::string>&) { return nullptr; }
    std::optional<std::size_t> firstMatch(std::string_view) const { return std::nullopt; }
};
#endif

PatternSet::PatternSet(std::vector<std::string> patterns) : m_patterns(std::move(patterns)) {
    m_searchers.reserve(m_patterns.size());
    for (const auto& pattern : m_patterns) {
        m_searchers.emplace_back(pattern.begin(), pattern.end());
        m_longest = std::max(m_longest, pattern.size());
    }
    m_accelerator = Accelerator::compile(m_patterns);
}

PatternSet::~PatternSet() = default;

bool PatternSet::occursIn(std::size_t index, std::string_view content) const {
    // An empty content holds no pattern, not even the empty one, as the streaming search that
    // never looks at an empty file gives too.
    if (content.empty() || m_patterns[index].size() > content.size()) {
        return false;
    }
    const auto [begin, end] = m_searchers[index](content.begin(), content.end());
    return begin != end || m_patterns[index].empty();
}

std::optional<std::size_t> PatternSet::firstMatch(std::span<const std::byte> content) const {
    const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
    if (m_accelerator && text.size() <= std::numeric_limits<unsigned>::max()) {
        auto first = m_accelerator->firstMatch(text);
        // An empty pattern, which the matcher does not hold, occurs in any content but empty.
        for (std::size_t i = 0; i < m_patterns.size() && (!first || i < *first); ++i) {
            if (m_patterns[i].empty() && !text.empty()) {
                first = i;
                break;
            }
        }
        return first;
    }
    for (std::size_t i = 0; i < m_patterns.size(); ++i) {
        if (occursIn(i, text)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<bool>> PatternSet::occurrencesIn(platform::InputFile& file) const {
    PatternStream stream(*this);
    if (!platform::readInPieces(file,
                                [&](std::span<const std::byte> piece) { stream.feed(piece); })) {
        return std::nullopt;
    }
    return stream.found();
}

PatternStream::PatternStream(const PatternSet& set)
    : m_set(set), m_found(set.m_patterns.size(), false) {}

void PatternStream::feed(std::span<const std::byte> piece) {
    if (piece.empty()) {
        return; // nothing new, and an empty content holds no pattern
    }
    m_window.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    for (std::size_t i = 0; i < m_found.size(); ++i) {
        if (!m_found[i]) {
            m_found[i] = m_set.occursIn(i, m_window);
        }
    }
    // The next window starts with the bytes a pattern begun here could still need.
    const std::size_t carry = m_set.m_longest > 0 ? m_set.m_longest - 1 : 0;
    if (m_window.size() > carry) {
        m_window.erase(0, m_window.size() - carry);
    }
}

} // namespace trelin::signatures
