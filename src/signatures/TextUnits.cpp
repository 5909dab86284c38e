#include "signatures/TextUnits.h"

namespace trelin::signatures {

void TextUnitReader::skipPastDelimiter() {
    const auto end = m_text.find_first_of(",\n", m_position);
    m_position = end == std::string_view::npos ? m_text.size() : end + 1;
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
            const auto end = m_text.find_first_of(",\n", m_position);
            const auto stop = end == std::string_view::npos ? m_text.size() : end;
            unit = m_text.substr(m_position, stop - m_position);
            if (stop < m_text.size() && m_text[stop] == '\n' && unit.ends_with('\r')) {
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
