#include "FuzzTargets.h"
#include "signatures/PatternSet.h"

#include <algorithm>
#include <string>

namespace trelin::fuzz {
namespace {

// Takes bytes from the front of the input; 0 once it is used up.
class Bytes {
public:
    explicit Bytes(Input input) : m_rest(input) {}

    std::uint8_t next() {
        if (m_rest.empty()) {
            return 0;
        }
        const auto byte = m_rest.front();
        m_rest = m_rest.subspan(1);
        return byte;
    }
    std::string take(std::size_t count) {
        count = std::min(count, m_rest.size());
        std::string taken(reinterpret_cast<const char*>(m_rest.data()), count);
        m_rest = m_rest.subspan(count);
        return taken;
    }
    std::string rest() { return take(m_rest.size()); }

private:
    Input m_rest;
};

// A content read back in pieces whose sizes cycle through 1 to `longest` bytes, failing at the
// read numbered `failAt` (counted from 1; 0 never fails).
class MemoryFile final : public platform::InputFile {
public:
    MemoryFile(std::string content, std::size_t longest, std::size_t failAt)
        : m_content(std::move(content)), m_longest(longest), m_failAt(failAt) {}

    std::uint64_t length() const override { return m_content.size(); }
    std::optional<std::size_t> read(std::span<std::byte> into) override {
        if (++m_reads == m_failAt) {
            m_failed = true;
            return std::nullopt;
        }
        const std::size_t piece = 1 + (m_reads - 1) % m_longest;
        const std::size_t count = std::min({piece, into.size(), m_content.size() - m_at});
        std::copy_n(reinterpret_cast<const std::byte*>(m_content.data()) + m_at, count,
                    into.data());
        m_at += count;
        return count;
    }
    bool failed() const { return m_failed; }

private:
    std::string m_content;
    std::size_t m_longest;
    std::size_t m_failAt;
    std::size_t m_at = 0;
    std::size_t m_reads = 0;
    bool m_failed = false;
};

std::string list(const std::vector<bool>& found) {
    std::string text;
    for (const bool f : found) {
        text.push_back(f ? '1' : '0');
    }
    return text;
}

// The input taken apart: a few patterns, how the content is read, and the content, with which
// patterns a plain search finds in it. An empty content holds no pattern; any other holds the
// empty pattern and every pattern a plain search finds.
struct PatternCase {
    std::vector<std::string> patterns;
    std::size_t longestRead = 1;
    std::size_t failAt = 0;
    std::string content;
    std::vector<bool> expected;

    explicit PatternCase(Input input) {
        Bytes bytes(input);
        patterns.resize(bytes.next() % 9);
        for (auto& pattern : patterns) {
            pattern = bytes.take(bytes.next() % 17);
        }
        longestRead = 1 + bytes.next() % 64;
        failAt = bytes.next() % 8;
        content = bytes.rest();
        for (const auto& pattern : patterns) {
            expected.push_back(!content.empty() &&
                               std::search(content.begin(), content.end(), pattern.begin(),
                                           pattern.end()) != content.end());
        }
    }
};

} // namespace

void patternsTarget(Input input) {
    const PatternCase c(input);
    const signatures::PatternSet set(c.patterns);
    const auto match = set.firstMatch(std::as_bytes(std::span(c.content.data(), c.content.size())));
    const auto first = std::find(c.expected.begin(), c.expected.end(), true);
    const bool agrees = first == c.expected.end()
                            ? !match.has_value()
                            : match == static_cast<std::size_t>(first - c.expected.begin());
    if (!agrees) {
        throw FuzzFailure("firstMatch gave " + (match ? std::to_string(*match) : "nothing") +
                          " where the patterns found are " + list(c.expected));
    }
}

void patternStreamTarget(Input input) {
    const PatternCase c(input);
    const signatures::PatternSet set(c.patterns);
    MemoryFile file(c.content, c.longestRead, c.failAt);
    const auto found = set.occurrencesIn(file);
    if (file.failed()) {
        if (found) {
            throw FuzzFailure("a read failed, yet occurrencesIn gave an answer");
        }
    } else if (!found || *found != c.expected) {
        throw FuzzFailure("occurrencesIn gave " + (found ? list(*found) : "nothing") +
                          " where the patterns found are " + list(c.expected));
    }
}

} // namespace trelin::fuzz
