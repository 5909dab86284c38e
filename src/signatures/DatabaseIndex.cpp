#include "signatures/DatabaseIndex.h"

#include "platform/MemoryAdvice.h"
#include "signatures/TextUnits.h"

#include <bit>
#include <cstring>
#include <functional>

namespace trelin::signatures {

namespace {

// About as many units as the text has lines: room for the entries without regrowing.
std::size_t lineCount(std::string_view text) {
    std::size_t lines = 1;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end) {
        const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (found == nullptr) {
            break;
        }
        at = static_cast<const char*>(found) + 1;
        ++lines;
    }
    return lines;
}

// The number of line feeds in text[from, to).
std::size_t lineFeedsIn(std::string_view text, std::size_t from, std::size_t to) {
    return lineCount(text.substr(from, to - from)) - 1;
}

} // namespace

DatabaseIndex::DatabaseIndex(platform::ByteBuffer text) : m_text(std::move(text)) {
    const std::string_view all = m_text.text();
    m_entries.reserve(lineCount(all));
    platform::adviseLargePages(m_entries.data(), m_entries.capacity() * sizeof(Entry));
    TextUnitReader reader(all);
    std::string_view unit;
    m_ending = Ending::EndOfText;
    while (reader.next(unit)) {
        const auto colon = unit.find(':');
        if (colon == std::string_view::npos) {
            m_ending = Ending::UnitWithoutColon;
            m_stop = unit;
            m_afterStop = reader.position();
            break;
        }
        const Entry entry{unit.substr(0, colon), unit.substr(colon + 1)};
        if (unit == DatabaseEndLine) {
            m_endLine = entry;
            m_ending = Ending::EndLine;
            break;
        }
        m_entries.push_back(entry);
    }
    buildSlots();
}

namespace {

std::size_t hashOf(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

// The upper half of a 64-bit hash; where size_t is 32 bits wide every tag is 0 and each probe
// compares the keys.
std::uint64_t tagOf(std::size_t hash) {
    return static_cast<std::uint64_t>(hash) >> 32;
}

std::uint64_t slotValue(std::size_t hash, std::size_t entry) {
    return (tagOf(hash) << 32) | static_cast<std::uint64_t>(entry + 1);
}

bool sameTag(std::uint64_t slot, std::size_t hash) {
    return (slot >> 32) == tagOf(hash);
}

std::size_t entryOf(std::uint64_t slot) {
    return static_cast<std::size_t>(slot & 0xFFFF'FFFFu) - 1;
}

} // namespace

void DatabaseIndex::buildSlots() {
    // The positions fit the slot's lower half: 2^32 entries would need 128 GiB for the entries
    // alone, which no machine this runs on gives.
    const std::size_t wanted = std::bit_ceil(m_entries.size() * 2 + 2);
    m_slots.reserve(wanted);
    platform::adviseLargePages(m_slots.data(), wanted * sizeof(std::uint64_t));
    m_slots.assign(wanted, 0);
    const std::size_t mask = wanted - 1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const auto hash = hashOf(m_entries[i].key);
        auto slot = hash & mask;
        for (;;) {
            const auto held = m_slots[slot];
            if (held == 0) {
                m_slots[slot] = slotValue(hash, i);
                break;
            }
            if (sameTag(held, hash) && m_entries[entryOf(held)].key == m_entries[i].key) {
                break; // a later line with the same key never counts
            }
            slot = (slot + 1) & mask;
        }
    }
}

std::optional<std::uint32_t> DatabaseIndex::findSlotEntry(std::string_view key) const {
    if (m_slots.empty()) {
        return std::nullopt;
    }
    const std::size_t mask = m_slots.size() - 1;
    const auto hash = hashOf(key);
    auto slot = hash & mask;
    for (;;) {
        const auto held = m_slots[slot];
        if (held == 0) {
            return std::nullopt;
        }
        if (sameTag(held, hash) && m_entries[entryOf(held)].key == key) {
            return static_cast<std::uint32_t>(entryOf(held));
        }
        slot = (slot + 1) & mask;
    }
}

std::optional<std::string_view> DatabaseIndex::firstNameOf(std::string_view key) const {
    if (const auto at = findSlotEntry(key)) {
        return m_entries[*at].name;
    }
    if (m_endLine && m_endLine->key == key) {
        return m_endLine->name;
    }
    return std::nullopt;
}

std::optional<DatabaseDamage> DatabaseIndex::damage() const {
    const std::string_view all = m_text.text();
    switch (m_ending) {
    case Ending::EndLine:
        return std::nullopt;
    case Ending::EndOfText: {
        if (m_entries.empty()) {
            return DatabaseDamage{.kind = DatabaseDamage::Kind::Empty};
        }
        // Every line was read, the last one too when no line feed ends it.
        const std::size_t lines = lineFeedsIn(all, 0, all.size()) + (all.ends_with('\n') ? 0 : 1);
        return DatabaseDamage{.kind = DatabaseDamage::Kind::NoEndLine, .line = lines};
    }
    case Ending::UnitWithoutColon:
        break;
    }
    const auto offsetOf = [&](std::string_view unit) {
        return static_cast<std::size_t>(unit.data() - all.data());
    };
    DatabaseDamage damage{.kind = DatabaseDamage::Kind::UnitWithoutColon,
                          .line = lineFeedsIn(all, 0, offsetOf(m_stop)) + 1,
                          .unit = std::string(m_stop)};
    TextUnitReader reader(all, m_afterStop);
    std::string_view unit;
    while (reader.next(unit)) {
        if (unit.find(':') == std::string_view::npos) {
            continue;
        }
        if (unit != DatabaseEndLine) {
            damage.unreachableLine =
                damage.line + lineFeedsIn(all, offsetOf(m_stop), offsetOf(unit));
            damage.unreachableEntry = unit;
        }
        break;
    }
    return damage;
}

} // namespace trelin::signatures
