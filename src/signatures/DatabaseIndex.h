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

// Every answer a line-by-line reading of the database would give, computed from one parse.
// The reading stops at the first unit that ends it: the end line (an answer), or a unit without
// a colon, or the end of the text (both a failure for every key not met before it). Units after
// that are never looked at.
class DatabaseIndex {
public:
    enum class Ending : std::uint8_t { EndLine, UnitWithoutColon, EndOfText };

    DatabaseIndex() = default;
    // Takes the text of the database file; the entries are views into it. Throws std::bad_alloc
    // (or std::length_error) when the index does not fit in memory.
    explicit DatabaseIndex(platform::ByteBuffer text);

    // The name of the first entry with this key before the reading stops, the end line itself
    // included (it is compared as the key "Selesai" before it ends the reading).
    std::optional<std::string_view> firstNameOf(std::string_view key) const;

    Ending ending() const { return m_ending; }
    // What stops the reading before the end line, and where; nothing when the end line is met.
    // Counts the lines up to the stop, so it costs a pass over the text: ask once per file.
    std::optional<DatabaseDamage> damage() const;
    std::size_t entryCount() const { return m_entries.size(); }

    // The entries in file order, the end line not included.
    struct Entry {
        std::string_view key;
        std::string_view name;
    };
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    void buildSlots();
    std::optional<std::uint32_t> findSlotEntry(std::string_view key) const;

    // Its bytes stay where they are when the index moves, so the views into them survive.
    platform::ByteBuffer m_text;
    std::vector<Entry> m_entries;
    std::optional<Entry> m_endLine;
    // The unit without a colon that stops the reading, and where the reading after it goes on.
    std::string_view m_stop;
    std::size_t m_afterStop = 0;
    // Open-addressing table, first key wins. A slot holds the upper half of its key's hash
    // beside the 1-based position in m_entries (0 = empty): a probe compares keys only when
    // the halves agree, so it seldom reaches into the entries and the text.
    std::vector<std::uint64_t> m_slots;
    Ending m_ending = Ending::EndOfText;
};

} // namespace trelin::signatures
