#pragma once

#include "platform/ByteBuffer.h"
#include "signatures/DatabaseDamage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::signatures {

// The text of the end line of the signature database.
inline constexpr std::string_view DatabaseEndLine = "Selesai:Selesai";

// The key of the line that says which version a database is: "Versi:YYYYMMDDNN", ten digits.
// No checksum's text is a word, so a reader that knows no version line never matches it.
inline constexpr std::string_view VersionKey = "Versi";
inline constexpr std::size_t VersionDigits = 10;

// Whether a read unit is a version line (well formed or not): its key is "Versi".
constexpr bool isVersionLine(std::string_view unit) {
    return unit.starts_with(VersionKey) && unit.substr(VersionKey.size()).starts_with(':');
}

// Every answer a line-by-line reading of the database would give for a checksum's key, computed
// from one parse. The reading stops at the first unit that ends it: the end line (an answer), or
// a unit without a colon, or the end of the text (both a failure for every key not met before
// it). Units after that are never looked at.
//
// A key names a checksum only in the checksum's own text (ChecksumText.h): "65E3" names 0x65E3,
// while "065E3", "65e3", "Selesai" and a key of nine digits name none, since the reading that
// compares texts would never match them.
//
// A unit whose key is "Versi", met before the reading stops, is the version line, no entry: a
// file may hold one. One that is not ten digits, or a second one, is damage (damage() says
// where) that leaves every lookup as it is.
class DatabaseIndex {
public:
    enum class Ending : std::uint8_t { EndLine, UnitWithoutColon, EndOfText };

    DatabaseIndex() = default;
    // Takes the text of the database file; the entries are views into it. Throws std::bad_alloc
    // (or std::length_error) when the index does not fit in memory.
    explicit DatabaseIndex(platform::ByteBuffer text);

    // The name of the first entry before the reading stops whose key names this checksum.
    // (The end line's key "Selesai" names none.)
    std::optional<std::string_view> firstNameOf(std::uint32_t checksum) const;

    Ending ending() const { return m_ending; }
    // What stops the reading before the end line, and where; nothing when the end line is met.
    // Counts the lines up to the stop, so it costs a pass over the text: ask once per file.
    std::optional<DatabaseDamage> damage() const;
    std::size_t entryCount() const { return m_entries.size(); }
    // The number of the version line; 0 when there is none or it is damaged.
    std::uint64_t version() const { return m_version; }

    // The entries in file order, the end line and the version line not included.
    struct Entry {
        std::string_view key;
        std::string_view name;
    };
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    // Fills m_byChecksum and m_rangeStarts from the entries.
    void buildChecksumTable();
    // Takes the version line `unit`, whose number is `digits`.
    void takeVersionLine(std::string_view unit, std::string_view digits);

    // Its bytes stay where they are when the index moves, so the views into them survive.
    platform::ByteBuffer m_text;
    std::vector<Entry> m_entries;
    // The unit without a colon that stops the reading, and where the reading after it goes on.
    std::string_view m_stop;
    std::size_t m_afterStop = 0;
    // The first version line at fault, and how; empty when none is.
    std::string_view m_versionFault;
    bool m_versionRepeated = false;
    bool m_versionSeen = false;
    std::uint64_t m_version = 0;
    // The entries whose key names a checksum, each as the checksum in the upper half and its
    // position in m_entries in the lower half, sorted: the entries of one checksum stand
    // together, the first in the file first. A sorted table answers in logarithmic time however
    // the file's keys are chosen, where a hash table's probes could be made to collide.
    std::vector<std::uint64_t> m_byChecksum;
    // Element i: where the values whose checksum has the upper bits i (checksum >> m_rangeShift)
    // begin in m_byChecksum; the last element is its size. A lookup searches only its own range,
    // of two to four values on average, in one or two cache lines. Empty when no key names a
    // checksum.
    std::vector<std::uint32_t> m_rangeStarts;
    unsigned m_rangeShift = 32;
    Ending m_ending = Ending::EndOfText;
};

} // namespace trelin::signatures
