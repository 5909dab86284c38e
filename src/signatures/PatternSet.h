#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trelin::signatures {

// A fixed list of byte patterns searched for together. Matches are exact byte comparisons and
// may start and end anywhere in the content; an empty pattern occurs in every content but an
// empty one, which holds no pattern at all.
class PatternSet {
public:
    explicit PatternSet(std::vector<std::string> patterns);
    ~PatternSet();
    PatternSet(const PatternSet&) = delete;
    PatternSet& operator=(const PatternSet&) = delete;

    // The position in the list of the first pattern that occurs in the content.
    std::optional<std::size_t> firstMatch(std::span<const std::byte> content) const;

    // For every pattern whether it occurs in the file, read in pieces so that a file of any
    // size can be searched; nothing when the file cannot be read.
    std::optional<std::vector<bool>> occurrencesIn(platform::InputFile& file) const;

    std::size_t size() const { return m_patterns.size(); }

private:
    friend class PatternStream;

    bool occursIn(std::size_t index, std::string_view content) const;

    std::vector<std::string> m_patterns;
    std::vector<std::boyer_moore_horspool_searcher<std::string::const_iterator>> m_searchers;
    std::size_t m_longest = 0;

    // A compiled multi-pattern matcher that finds every pattern in one pass over the content,
    // where the build and the processor have one; the searchers above answer otherwise.
    struct Accelerator;
    std::unique_ptr<Accelerator> m_accelerator;
};

// Which patterns of a set occur in a content that comes piece after piece: a match across two
// pieces is seen too, and every piece is searched once, whatever its size.
class PatternStream {
public:
    explicit PatternStream(const PatternSet& set);

    void feed(std::span<const std::byte> piece);
    // For every pattern of the set whether it occurred in what was fed so far.
    const std::vector<bool>& found() const { return m_found; }

private:
    const PatternSet& m_set;
    std::vector<bool> m_found;
    std::string m_window; // the tail of what came before, then the newest piece
};

} // namespace trelin::signatures
