#include "signatures/DatabaseIndex.h"

#include "signatures/TextUnits.h"

#include <bit>
#include <functional>

namespace trelin::signatures {

DatabaseIndex::DatabaseIndex(std::string text)
    : m_text(std::make_unique<const std::string>(std::move(text))) {
    TextUnitReader reader(*m_text);
    std::string_view unit;
    m_ending = Ending::EndOfText;
    while (reader.next(unit)) {
        const auto colon = unit.find(':');
        if (colon == std::string_view::npos) {
            m_ending = Ending::UnitWithoutColon;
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

void DatabaseIndex::buildSlots() {
    const std::size_t wanted = std::bit_ceil(m_entries.size() * 2 + 2);
    m_slots.assign(wanted, 0);
    const std::size_t mask = wanted - 1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        auto slot = std::hash<std::string_view>{}(m_entries[i].key) & mask;
        for (;;) {
            const auto held = m_slots[slot];
            if (held == 0) {
                m_slots[slot] = static_cast<std::uint32_t>(i + 1);
                break;
            }
            if (m_entries[held - 1].key == m_entries[i].key) {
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
    auto slot = std::hash<std::string_view>{}(key)&mask;
    for (;;) {
        const auto held = m_slots[slot];
        if (held == 0) {
            return std::nullopt;
        }
        if (m_entries[held - 1].key == key) {
            return held - 1;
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

} // namespace trelin::signatures
