#pragma once

#include <cstddef>
#include <string_view>

namespace trelin::signatures {

// Cuts database text into read units, one after another from the start. A unit ends at a
// comma or at the end of a line (CR LF, or a lone LF); one that ends at the end of the text
// loses a last CR as one ending at LF does. A unit that begins with a double quote runs to the
// next double quote and is taken without the quotes, and whatever follows the closing quote up
// to the next comma or line end is dropped. Empty units, such as blank lines, are skipped. A
// UTF-8 byte-order mark at the start of the text is no part of any unit.
class TextUnitReader {
public:
    explicit TextUnitReader(std::string_view text);
    // Goes on reading `text` where another reader of it stood (its position()).
    TextUnitReader(std::string_view text, std::size_t position)
        : m_text(text), m_position(position) {}

    // Where the next unit's reading starts.
    std::size_t position() const { return m_position; }

    // The next unit; false at the end of the text.
    bool next(std::string_view& unit);

private:
    // The position of the first comma or line feed at or after `from`, or the text's size.
    std::size_t delimiterFrom(std::size_t from);
    // Moves past the comma or line end at m_position, or past the rest of the text.
    void skipPastDelimiter();

    std::string_view m_text;
    std::size_t m_position = 0;
    // The next line feed at or after the last search, or the text's size: a line holding many
    // commas is searched for its end once, not once a unit.
    std::size_t m_lineEnd = 0;
    bool m_lineEndKnown = false;
};

} // namespace trelin::signatures
