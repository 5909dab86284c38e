#include "engine/PathPattern.h"

#include <cstddef>

namespace trelin::engine {
namespace {

std::vector<std::string_view> componentsOf(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        const auto piece = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (!piece.empty()) {
            components.push_back(piece);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return components;
}

// Where the set that opens at pattern[at] ("[") closes, the index of its "]"; npos when it does
// not, and then the "[" is a byte like any other.
std::size_t setEnd(std::string_view pattern, std::size_t at) {
    std::size_t i = at + 1;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        ++i;
    }
    if (i < pattern.size() && pattern[i] == ']') {
        ++i; // a "]" first is one of the set
    }
    for (; i < pattern.size(); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            ++i;
        } else if (pattern[i] == ']') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Whether `byte` is in the set pattern[open..close] ("[" to "]").
bool inSet(std::string_view pattern, std::size_t open, std::size_t close, unsigned char byte) {
    std::size_t i = open + 1;
    bool negated = false;
    if (pattern[i] == '!' || pattern[i] == '^') {
        negated = true;
        ++i;
    }
    bool found = false;
    bool first = true;
    while (i < close && (first || pattern[i] != ']')) {
        first = false;
        if (pattern[i] == '\\' && i + 1 < close) {
            ++i;
        }
        const auto low = static_cast<unsigned char>(pattern[i]);
        auto high = low;
        if (i + 2 < close && pattern[i + 1] == '-') {
            i += 2;
            if (pattern[i] == '\\' && i + 1 < close) {
                ++i;
            }
            high = static_cast<unsigned char>(pattern[i]);
        }
        found = found || (byte >= low && byte <= high);
        ++i;
    }
    return found != negated;
}

// One step of the pattern at pattern[p] against component[c], which is not "*": how far each
// moves, or 0 for the pattern when it does not match.
std::size_t stepOne(std::string_view pattern, std::size_t p, unsigned char byte) {
    const char at = pattern[p];
    if (at == '?') {
        return 1;
    }
    if (at == '[') {
        const auto close = setEnd(pattern, p);
        if (close != std::string_view::npos) {
            return inSet(pattern, p, close, byte) ? close - p + 1 : 0;
        }
    }
    if (at == '\\' && p + 1 < pattern.size()) {
        return static_cast<unsigned char>(pattern[p + 1]) == byte ? 2 : 0;
    }
    return static_cast<unsigned char>(at) == byte ? 1 : 0;
}

} // namespace

bool componentMatches(std::string_view pattern, std::string_view component) {
    // The usual walk with one point to come back to: the last "*" met and where its run ends.
    std::size_t p = 0;
    std::size_t c = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t starMatched = 0;
    while (c < component.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starMatched = c;
            continue;
        }
        if (p < pattern.size()) {
            if (const auto step = stepOne(pattern, p, static_cast<unsigned char>(component[c]))) {
                p += step;
                ++c;
                continue;
            }
        }
        if (starAt == std::string_view::npos) {
            return false;
        }
        p = starAt + 1;
        c = ++starMatched;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

PathPattern::PathPattern(std::string_view pattern) {
    std::string_view body = pattern;
    while (!body.empty() && body.back() == '/') {
        body.remove_suffix(1);
    }
    m_nameOnly = body.find('/') == std::string_view::npos;
    for (const auto component : componentsOf(body)) {
        // "**/**" is "**": one stands for any number already.
        if (component == "**" && !m_components.empty() && m_components.back() == "**") {
            continue;
        }
        m_components.emplace_back(component);
    }
}

bool PathPattern::matches(std::string_view path) const {
    if (m_components.empty()) {
        return false;
    }
    const auto components = componentsOf(path);
    if (components.empty()) {
        return false;
    }
    if (m_nameOnly) {
        return componentMatches(m_components.front(), components.back());
    }
    // reached[i]: the pattern so far matches the first i components of the path.
    std::vector<char> reached(components.size() + 1, 0);
    reached[0] = 1;
    for (std::size_t k = 0; k < m_components.size(); ++k) {
        const std::string& piece = m_components[k];
        std::vector<char> next(components.size() + 1, 0);
        if (piece == "**") {
            // Any number of components; at the end, after something, at least one: "backup/**"
            // is what lies below "backup", not the folder itself.
            const bool atLeastOne = k + 1 == m_components.size() && k > 0;
            char any = 0;
            for (std::size_t i = 0; i <= components.size(); ++i) {
                if (!atLeastOne) {
                    any = static_cast<char>(any || reached[i]);
                }
                next[i] = any;
                if (atLeastOne) {
                    any = static_cast<char>(any || reached[i]);
                }
            }
        } else {
            for (std::size_t i = 0; i < components.size(); ++i) {
                if (reached[i] && componentMatches(piece, components[i])) {
                    next[i + 1] = 1;
                }
            }
        }
        reached = std::move(next);
    }
    return reached[components.size()] != 0;
}

} // namespace trelin::engine
