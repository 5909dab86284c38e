#pragma once

#include "signatures/ChecksumText.h"
#include "signatures/Crc32.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::signatures::testing {

// The database read the slow, obvious way: every lookup reads the file from its first unit, one
// character at a time, exactly as the lookup is described, with no index and no cache.
class ReferenceUnitReader {
public:
    explicit ReferenceUnitReader(std::string_view text) : m_text(text) {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") {
            m_at = 3; // a UTF-8 byte-order mark before the first line
        }
    }

    // The next non-empty unit; nothing at the end of the text.
    std::optional<std::string> next() {
        while (m_at < m_text.size()) {
            std::string unit;
            if (m_text[m_at] == '"') {
                ++m_at;
                while (m_at < m_text.size() && m_text[m_at] != '"') {
                    unit += m_text[m_at++];
                }
                ++m_at; // the closing quote, if any
                // Whatever follows the closing quote, up to and including the delimiter, is
                // dropped.
                while (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != '\n') {
                    ++m_at;
                }
                ++m_at;
            } else {
                while (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != '\n') {
                    unit += m_text[m_at++];
                }
                const bool lineEnd = m_at == m_text.size() || m_text[m_at] == '\n';
                if (lineEnd && !unit.empty() && unit.back() == '\r') {
                    // CR LF ends the line, and so does a CR at the end of the text; a CR anywhere
                    // else is text.
                    unit.pop_back();
                }
                ++m_at;
            }
            if (!unit.empty()) {
                return unit;
            }
        }
        return std::nullopt;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

inline std::vector<std::string> referenceUnits(std::string_view text) {
    std::vector<std::string> units;
    ReferenceUnitReader reader(text);
    while (auto unit = reader.next()) {
        units.push_back(*unit);
    }
    return units;
}

// The lookup over the text of the database. An empty mark means that no file was marked.
inline std::optional<std::string> referenceLookupInText(std::string_view text, std::string_view key,
                                                        std::string_view marked) {
    std::string result;
    ReferenceUnitReader reader(text);
    for (;;) {
        const auto unit = reader.next();
        if (!unit) {
            return std::nullopt; // the end of the file before the end line and before a match
        }
        const auto colon = unit->find(':');
        if (colon == std::string::npos) {
            return std::nullopt; // a unit without a colon
        }
        if (std::string_view(*unit).substr(0, colon) == key) {
            result = unit->substr(colon + 1);
            break;
        }
        if (*unit == "Selesai:Selesai") {
            break;
        }
    }
    if (!marked.empty() && key == marked) {
        result = "Permintaan User";
    }
    return result;
}

// The lookup over the database file at `path`, opened and read anew.
inline std::optional<std::string> referenceLookup(const std::string& path, std::string_view key,
                                                  std::string_view marked) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return referenceLookupInText(text, key, marked);
}

// The key a checksum was looked up by when the lookup compared texts.
inline std::string keyTextOf(std::uint32_t checksum) {
    return checksumText(asSigned(checksum));
}

// The mark as the text lookup took it: the empty text when no file was marked.
inline std::string markTextOf(std::optional<std::uint32_t> marked) {
    return marked ? keyTextOf(*marked) : std::string();
}

// The lookup of a checksum, read line by line by the text of its key.
inline std::optional<std::string> referenceLookupInText(std::string_view text,
                                                        std::uint32_t checksum,
                                                        std::optional<std::uint32_t> marked) {
    return referenceLookupInText(text, keyTextOf(checksum), markTextOf(marked));
}

inline std::optional<std::string> referenceLookup(const std::string& path, std::uint32_t checksum,
                                                  std::optional<std::uint32_t> marked) {
    return referenceLookup(path, keyTextOf(checksum), markTextOf(marked));
}

} // namespace trelin::signatures::testing
