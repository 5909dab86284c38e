/*
 * Turns quarantine records into lines of text and back, and keeps a whole record file in memory
 * line by line. Reading goes from RecordFile::parse through recordOf, which splits a line,
 * converts its fields and yields nothing if one is bad; writing goes through recordLine. Each line
 * holds its raw text beside the parsed record, and text() joins the raw texts alone, so a line
 * that could not be parsed survives a rewrite. The two directions share one field order and one
 * time format, and must change together.
 */
#include "response/QuarantineRecords.h"

#include "view/ReportLines.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace trelin::response {
namespace {

// recordLine must write this many fields, or recordOf would refuse the program's own lines.
constexpr std::size_t FieldCount = 10;

// The whole text must be the number: "12x" stops at the x and gives nothing, as do an empty text,
// a leading space or plus sign, and a value out of range for Number. A minus sign is taken only
// when Number is signed.
template <class Number> std::optional<Number> numberOf(std::string_view text, int base = 10) {
    Number value{};
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The TAB-separated fields of a line; nothing unless there are exactly FieldCount.
std::optional<std::array<std::string_view, FieldCount>> fieldsOf(std::string_view line) {
    std::array<std::string_view, FieldCount> fields;
    std::size_t count = 0;
    for (;;) {
        const auto tab = line.find('\t');
        // Checked before the store, so an eleventh field is refused rather than written past the
        // array.
        if (count == FieldCount) {
            return std::nullopt;
        }
        fields[count++] = line.substr(0, tab);
        // The last field has no TAB after it; a line ending in a TAB therefore has one more,
        // empty, field.
        if (tab == std::string_view::npos) {
            break;
        }
        line.remove_prefix(tab + 1);
    }
    if (count != FieldCount) {
        return std::nullopt;
    }
    return fields;
}

std::optional<QuarantineRecord> recordOf(std::string_view line) {
    const auto fields = fieldsOf(line);
    if (!fields) {
        return std::nullopt;
    }
    // Unescaping comes after the split: a TAB inside a text is still written as \t then and cannot
    // divide a field.
    auto name = view::unescapedText((*fields)[0]);
    auto original = view::unescapedText((*fields)[1]);
    auto virus = view::unescapedText((*fields)[2]);
    const auto size = numberOf<std::uint64_t>((*fields)[3]);
    auto checksum = view::unescapedText((*fields)[4]);
    // Octal, as recordLine writes it: "644" gives 420.
    const auto mode = numberOf<unsigned>((*fields)[5], 8);
    const auto owner = numberOf<std::uint32_t>((*fields)[6]);
    const auto group = numberOf<std::uint32_t>((*fields)[7]);
    const auto modified = numberOf<std::int64_t>((*fields)[8]);
    const auto quarantined = parseIsoTime((*fields)[9]);
    // The name and the original path must not be empty, while the virus name and the checksum may
    // be.
    if (!name || name->empty() || !original || original->empty() || !virus || !size || !checksum ||
        !mode || !owner || !group || !modified || !quarantined) {
        return std::nullopt;
    }
    return QuarantineRecord{std::move(*name),
                            std::move(*original),
                            std::move(*virus),
                            *size,
                            std::move(*checksum),
                            *mode,
                            *owner,
                            *group,
                            *modified,
                            *quarantined};
}

// A line read from a file written on Windows keeps its CR, which no field written here holds.
std::string_view withoutCarriageReturn(std::string_view line) {
    return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

std::string octal(unsigned value) {
    // Room enough: a 32-bit value has at most 11 octal digits.
    char text[16];
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value, 8);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

} // namespace

std::string recordLine(const QuarantineRecord& record) {
    // The order is the one recordOf reads by index.
    const std::string fields[] = {
        view::escapedText(record.name),      view::escapedText(record.originalPath),
        view::escapedText(record.virusName), std::to_string(record.size),
        view::escapedText(record.checksum),  octal(record.mode),
        std::to_string(record.owner),        std::to_string(record.group),
        std::to_string(record.modifiedNs),   isoTime(record.quarantined)};
    std::string line;
    for (const auto& field : fields) {
        line.append(field).push_back('\t');
    }
    // Takes off the TAB after the last field, which fieldsOf would count as an eleventh field.
    line.pop_back();
    return line;
}

RecordFile::RecordFile() : m_header(RecordHeader) {}

std::optional<RecordFile> RecordFile::parse(std::string_view text) {
    RecordFile file;
    std::size_t number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed takes all the rest; a final line feed starts no further
        // line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        const std::string_view content = withoutCarriageReturn(line);
        if (number == 1) {
            if (content != RecordHeader) {
                return std::nullopt;
            }
            file.m_header = line;
            continue;
        }
        // The record is read without the CR, but the stored text keeps it.
        file.m_lines.push_back({number, std::string(line), recordOf(content)});
    }
    if (number == 0) {
        return std::nullopt;
    }
    return file;
}

// Every line gets a line feed here, even a last one that was read without it.
std::string RecordFile::text() const {
    std::string text = m_header;
    text.push_back('\n');
    for (const auto& line : m_lines) {
        text.append(line.text).push_back('\n');
    }
    return text;
}

void RecordFile::add(const QuarantineRecord& record) {
    m_lines.push_back({0, recordLine(record), record});
}

// The index must be below lines().size(), which is not checked. Later lines move down by one, so
// indexes kept elsewhere need the same shift; their line numbers stay.
void RecordFile::dropLine(std::size_t index) {
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string isoTime(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds(seconds)};
    // Rounds down, not toward zero, so times before 1970 keep a clock that is not negative: -1
    // gives day -1 and 23:59:59, written 1969-12-31T23:59:59Z.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::optional<std::int64_t> parseIsoTime(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ, as isoTime writes it.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const auto year = numberOf<int>(text.substr(0, 4));
    const auto month = numberOf<unsigned>(text.substr(5, 2));
    const auto day = numberOf<unsigned>(text.substr(8, 2));
    const auto hour = numberOf<int>(text.substr(11, 2));
    const auto minute = numberOf<int>(text.substr(14, 2));
    const auto second = numberOf<int>(text.substr(17, 2));
    // Second 60 is let through for a leap second; the sum below carries it into the next minute.
    if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 ||
        *second > 60) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(*year), std::chrono::month(*month),
                              std::chrono::day(*day)};
    // Without this, 2023-02-30 would be counted on into March and come out as 2 March.
    if (!date.ok()) {
        return std::nullopt;
    }
    // The sum is in seconds, the finest unit in it: 1970-01-02T00:00:01Z gives 86401.
    const auto time = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
    return time.time_since_epoch().count();
}

} // namespace trelin::response
