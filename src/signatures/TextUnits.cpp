#include "signatures/TextUnits.h"

#include <cstring>

namespace trelin::signatures {
namespace {

// The position of `wanted` in text[from, to), or `to`.
std::size_t findIn(std::string_view text, char wanted, std::size_t from, std::size_t to) {
    if (from >= to) {
        return to;
    }
    const void* found = std::memchr(text.data() + from, wanted, to - from);
    return found == nullptr
               ? to
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

} // namespace

TextUnitReader::TextUnitReader(std::string_view text) : m_text(text) {
    // Editors on Windows put it before the first line; it would glue itself to the first key.
    if (m_text.starts_with(ByteOrderMark)) {
        m_position = ByteOrderMark.size();
    }
}

std::size_t TextUnitReader::delimiterFrom(std::size_t from) {
    // Two memchr calls instead of find_first_of, which tests every byte against the set.
    if (!m_lineEndKnown || m_lineEnd < from) {
        m_lineEnd = findIn(m_text, '\n', from, m_text.size());
        m_lineEndKnown = true;
    }
    return findIn(m_text, ',', from, m_lineEnd);
}

void TextUnitReader::skipPastDelimiter() {
    const auto end = delimiterFrom(m_position);
    m_position = end == m_text.size() ? end : end + 1;
}

bool TextUnitReader::next(std::string_view& unit) {
    while (m_position < m_text.size()) {
        if (m_text[m_position] == '"') {
            const auto close = m_text.find('"', m_position + 1);
            const auto stop = close == std::string_view::npos ? m_text.size() : close;
            unit = m_text.substr(m_position + 1, stop - m_position - 1);
            m_position = stop == m_text.size() ? stop : stop + 1;
            skipPastDelimiter();
        } else {
            const auto stop = delimiterFrom(m_position);
            unit = m_text.substr(m_position, stop - m_position);
            // The last line may have lost its LF and kept the CR before it.
            if ((stop == m_text.size() || m_text[stop] == '\n') && unit.ends_with('\r')) {
                unit.remove_suffix(1);
            }
            m_position = stop == m_text.size() ? stop : stop + 1;
        }
        if (!unit.empty()) {
            return true;
        }
    }
    return false;
}

} // namespace trelin::signatures
