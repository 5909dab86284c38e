#include "signatures/DatabaseIndex.h"

#include "platform/MemoryAdvice.h"
#include "signatures/ChecksumText.h"
#include "signatures/TextUnits.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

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
        if (unit == DatabaseEndLine) {
            m_ending = Ending::EndLine;
            break;
        }
        if (isVersionLine(unit)) {
            takeVersionLine(unit, unit.substr(colon + 1));
            continue;
        }
        m_entries.push_back({unit.substr(0, colon), unit.substr(colon + 1)});
    }
    buildChecksumTable();
}

void DatabaseIndex::takeVersionLine(std::string_view unit, std::string_view digits) {
    const bool first = !m_versionSeen;
    m_versionSeen = true;
    if (!m_versionFault.empty()) {
        return; // the first fault is the one named
    }
    if (!first) {
        m_versionFault = unit;
        m_versionRepeated = true;
        m_version = 0;
        return;
    }
    const bool tenDigits =
        digits.size() == VersionDigits &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!tenDigits) {
        m_versionFault = unit;
        return;
    }
    for (const char digit : digits) {
        m_version = m_version * 10 + static_cast<std::uint64_t>(digit - '0');
    }
}

void DatabaseIndex::buildChecksumTable() {
    // A position fits the lower half: 2^32 entries would need 128 GiB for the entries alone,
    // which no machine this runs on gives; a file that has them anyway is too large.
    if (m_entries.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("more database entries than a table position holds");
    }
    std::vector<std::uint64_t> inFileOrder;
    inFileOrder.reserve(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (const auto checksum = checksumFromText(m_entries[i].key)) {
            inFileOrder.push_back((std::uint64_t{*checksum} << 32) | i);
        }
    }
    if (inFileOrder.empty()) {
        return;
    }
    // Two to four values a range on average, by their upper bits: a counting sort puts each in
    // its range, and sorting the small ranges one by one costs far less than sorting the whole.
    // The position is the lower half, so one checksum's entries are then in file order.
    const auto width = static_cast<unsigned>(std::bit_width(inFileOrder.size()));
    const unsigned rangeBits = width > 2 ? width - 2 : 0;
    m_rangeShift = 32 - rangeBits;
    const auto rangeOf = [this](std::uint64_t value) {
        return static_cast<std::size_t>(value >> 32 >> m_rangeShift);
    };
    m_rangeStarts.assign((std::size_t{1} << rangeBits) + 1, 0);
    for (const auto value : inFileOrder) {
        ++m_rangeStarts[rangeOf(value) + 1];
    }
    for (std::size_t i = 1; i < m_rangeStarts.size(); ++i) {
        m_rangeStarts[i] += m_rangeStarts[i - 1];
    }
    std::vector<std::uint32_t> next(m_rangeStarts.begin(), m_rangeStarts.end() - 1);
    m_byChecksum.reserve(inFileOrder.size());
    platform::adviseLargePages(m_byChecksum.data(), inFileOrder.size() * sizeof(std::uint64_t));
    m_byChecksum.resize(inFileOrder.size());
    for (const auto value : inFileOrder) {
        m_byChecksum[next[rangeOf(value)]++] = value;
    }
    for (std::size_t i = 0; i + 1 < m_rangeStarts.size(); ++i) {
        std::sort(m_byChecksum.begin() + m_rangeStarts[i],
                  m_byChecksum.begin() + m_rangeStarts[i + 1]);
    }
}

std::optional<std::string_view> DatabaseIndex::firstNameOf(std::uint32_t checksum) const {
    if (m_rangeStarts.empty()) {
        return std::nullopt;
    }
    const auto range = static_cast<std::size_t>(std::uint64_t{checksum} >> m_rangeShift);
    const auto first = m_byChecksum.begin() + m_rangeStarts[range];
    const auto last = m_byChecksum.begin() + m_rangeStarts[range + 1];
    const auto found = std::lower_bound(first, last, std::uint64_t{checksum} << 32);
    if (found == last || (*found >> 32) != checksum) {
        return std::nullopt;
    }
    return m_entries[static_cast<std::size_t>(*found & 0xFFFF'FFFFu)].name;
}

std::optional<DatabaseDamage> DatabaseIndex::damage() const {
    const std::string_view all = m_text.text();
    const auto offsetOf = [&](std::string_view unit) {
        return static_cast<std::size_t>(unit.data() - all.data());
    };
    switch (m_ending) {
    case Ending::EndLine:
        // What stops the reading is named first: it fails lookups, a bad version line does not.
        if (m_versionFault.empty()) {
            return std::nullopt;
        }
        return DatabaseDamage{.kind = m_versionRepeated ? DatabaseDamage::Kind::RepeatedVersionLine
                                                        : DatabaseDamage::Kind::BadVersionLine,
                              .line = lineFeedsIn(all, 0, offsetOf(m_versionFault)) + 1,
                              .unit = std::string(m_versionFault)};
    case Ending::EndOfText: {
        if (m_entries.empty() && !m_versionSeen) {
            return DatabaseDamage{.kind = DatabaseDamage::Kind::Empty};
        }
        // Every line was read, the last one too when no line feed ends it.
        const std::size_t lines = lineFeedsIn(all, 0, all.size()) + (all.ends_with('\n') ? 0 : 1);
        return DatabaseDamage{.kind = DatabaseDamage::Kind::NoEndLine, .line = lines};
    }
    case Ending::UnitWithoutColon:
        break;
    }
    DatabaseDamage damage{.kind = DatabaseDamage::Kind::UnitWithoutColon,
                          .line = lineFeedsIn(all, 0, offsetOf(m_stop)) + 1,
                          .unit = std::string(m_stop)};
    TextUnitReader reader(all, m_afterStop);
    std::string_view unit;
    while (reader.next(unit)) {
        if (unit.find(':') == std::string_view::npos || isVersionLine(unit)) {
            continue; // the version line is no entry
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
