#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace trelin::signatures {

// What keeps a signature database from being read to its end line, or from saying its version,
// and where: the front ends word it for their users. Lines are counted from 1; the texts are the
// file's raw bytes.
struct DatabaseDamage {
    enum class Kind : std::uint8_t {
        Empty,            // no unit at all: an empty file, or only blank lines
        NoEndLine,        // the text ends before the end line
        UnitWithoutColon, // a unit without a colon stops the reading before the end line
        TooLarge,         // the file does not fit in this machine's memory: nothing was read
        // The file reads to its end line, but its version line is not "Versi:" and ten digits,
        // or a second one follows the first: which version it is cannot be trusted.
        BadVersionLine,
        RepeatedVersionLine,
    };
    Kind kind;
    // UnitWithoutColon: the line of the unit that stops the reading; NoEndLine: the number of
    // lines read; the version kinds: the line of the version line at fault.
    std::size_t line = 0;
    // UnitWithoutColon and the version kinds: that unit's text.
    std::string unit{};
    // The first entry the reading no longer reaches: a later unit holding a colon, before the end
    // line if there is one; 0 when there is none.
    std::size_t unreachableLine = 0;
    std::string unreachableEntry{};

    friend bool operator==(const DatabaseDamage&, const DatabaseDamage&) = default;
};

} // namespace trelin::signatures
