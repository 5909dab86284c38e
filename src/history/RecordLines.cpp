/*
 * Writes a scan's history as JSON text, one object to a line, and reads it back into a ScanRecord.
 * Each writer starts from typed, fills in its keys and ends in finished, while parseRecord splits
 * the text at line feeds and hands the whole lines to readLine, which picks the fields by the type
 * word. Writers and reader share the key names and the word tables, so a change on one side needs
 * the same on the other. A text without a valid end line is taken as an unfinished scan.
 */
#include "history/RecordLines.h"

#include "history/ByteText.h"
#include "platform/HexText.h"

#include <array>
#include <nlohmann/json.hpp>

namespace trelin::history {

namespace {

using Json = nlohmann::ordered_json;

// A byte string under `key`, or under `key_hex` when it is no UTF-8.
void putBytes(Json& line, const std::string& key, std::string_view bytes) {
    // The library's dump throws on a string that is not UTF-8, and a path may hold other bytes, so
    // such a string is stored as hex, for the key path under path_hex.
    if (isUtf8(bytes)) {
        line[key] = std::string(bytes);
    } else {
        line[key + "_hex"] = platform::hexOf(bytes);
    }
}

// dump without an indent puts no raw line feed in its output and escapes those within strings, so
// the one added here is the line's only one, as parseRecord needs.
std::string finished(const Json& line) {
    return line.dump() + '\n';
}

Json typed(std::string_view type) {
    Json line = Json::object();
    line["type"] = std::string(type);
    return line;
}

// The byte string of `key` (or `key_hex`); nothing when neither is there as it should be.
std::optional<std::string> bytesOf(const Json& line, const std::string& key) {
    // A plain key that is present decides alone: if it holds no string, the hex key is not tried.
    if (const auto found = line.find(key); found != line.end()) {
        return found->is_string() ? std::optional(found->get<std::string>()) : std::nullopt;
    }
    if (const auto found = line.find(key + "_hex"); found != line.end() && found->is_string()) {
        return platform::bytesOfHex(found->get_ref<const std::string&>());
    }
    return std::nullopt;
}

std::optional<std::uint64_t> numberOf(const Json& line, const char* key) {
    const auto found = line.find(key);
    // The parser marks whole numbers from 0 up as unsigned, so -1, 1.5 and a quoted 7 are all
    // refused.
    if (found == line.end() || !found->is_number_unsigned()) {
        return std::nullopt;
    }
    return found->get<std::uint64_t>();
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so the leap day falls at a year's end and the months before it
    // follow one formula. 1970-01-01 lies in month 10 of 1969, counted from 0: day 306 of that
    // year, day 135080 of era 4, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so 399 is taken off a negative year to round the era down:
    // year -1 falls in era -1, as its year 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

} // namespace

std::optional<std::int64_t> timeOfIso(std::string_view text) {
    // "YYYY-MM-DDTHH:MM:SSZ"
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t length) -> std::optional<unsigned> {
        unsigned value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return value;
    };
    const auto year = number(0, 4);
    const auto month = number(5, 2);
    const auto day = number(8, 2);
    const auto hour = number(11, 2);
    const auto minute = number(14, 2);
    const auto second = number(17, 2);
    // A second of 60, as in a leap second, passes and counts as second 0 of the next minute.
    if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 ||
        *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    return daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

namespace {

std::optional<std::int64_t> timeOf(const Json& line, const char* key) {
    const auto found = line.find(key);
    if (found == line.end() || !found->is_string()) {
        return std::nullopt;
    }
    return timeOfIso(found->get_ref<const std::string&>());
}

// A word's place in each table is the number of its enumerator, both in wordOf and in the writers,
// so the order must follow the enums. Changing a word makes lines already written with the old one
// unreadable.
constexpr std::array OutcomeWords{"bersih", "ditemukan", "tidak_lengkap", "dihentikan",
                                  "tidak_selesai"};
constexpr std::array ActionResultWords{"berhasil",  "sudah_hilang", "berubah",
                                       "sudah_ada", "gagal",        "ditolak"};
constexpr std::array ActionKindWords{"hapus", "karantina"};

// The value whose word `key` holds.
template <typename Value, std::size_t Count>
std::optional<Value> wordOf(const Json& line, const char* key,
                            const std::array<const char*, Count>& words) {
    const auto found = line.find(key);
    if (found == line.end() || !found->is_string()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < Count; ++i) {
        if (found->get_ref<const std::string&>() == words[i]) {
            return static_cast<Value>(i);
        }
    }
    return std::nullopt;
}

// Reads one line into `record`; false when it is of no use.
bool readLine(std::string_view text, ScanRecord& record, bool& ended) {
    // With exceptions switched off, broken text comes back as a discarded value instead of a
    // throw.
    const Json line = Json::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object()) {
        return false;
    }
    const auto type = line.find("type");
    if (type == line.end() || !type->is_string()) {
        return false;
    }
    const auto& kind = type->get_ref<const std::string&>();
    if (kind == "mulai") {
        const auto started = timeOf(line, "mulai");
        const auto folder = bytesOf(line, "folder");
        // As in the other kinds below, the required fields are checked before the record is
        // touched, so a refused line leaves no half-filled entry. Optional fields fall back to an
        // empty string, 0 or a count of what was read.
        if (!started || !folder) {
            return false;
        }
        record.summary.started = *started;
        record.summary.folder = *folder;
        if (const auto more = line.find("sasaran_lain"); more != line.end() && more->is_array()) {
            for (const auto& target : *more) {
                // An entry that is neither a string nor an object with a hex string is passed
                // over, and the others keep their order. For a non-object, target.end() stands for
                // not found, as iterators may only be compared within one value.
                if (target.is_string()) {
                    record.summary.moreTargets.push_back(target.get<std::string>());
                } else if (const auto hex = target.is_object() ? target.find("hex") : target.end();
                           hex != target.end() && hex->is_string()) {
                    if (auto bytes = platform::bytesOfHex(hex->get_ref<const std::string&>())) {
                        record.summary.moreTargets.push_back(std::move(*bytes));
                    }
                }
            }
        }
        record.program = bytesOf(line, "program").value_or("");
        record.databasePath = bytesOf(line, "database").value_or("");
        record.databaseVersion = numberOf(line, "versi_database").value_or(0);
        return true;
    }
    if (kind == "deteksi") {
        const auto virus = bytesOf(line, "virus");
        const auto path = bytesOf(line, "path");
        const auto size = numberOf(line, "ukuran");
        if (!virus || !path || !size) {
            return false;
        }
        view::DetectionRow row;
        row.virusName = *virus;
        row.path = *path;
        row.size = *size;
        row.remark = bytesOf(line, "keterangan").value_or("");
        row.archive = bytesOf(line, "arsip").value_or("");
        record.rows.push_back(std::move(row));
        return true;
    }
    if (kind == "tak_terbaca") {
        const auto path = bytesOf(line, "path");
        if (!path) {
            return false;
        }
        record.unreadable.push_back({*path, bytesOf(line, "alasan").value_or("")});
        return true;
    }
    if (kind == "ringkasan") {
        const auto at = timeOf(line, "selesai");
        const auto outcome = wordOf<Outcome>(line, "hasil", OutcomeWords);
        // A scan that ended has an outcome of its end: "tidak_selesai" is the reader's word alone.
        if (!at || !outcome || *outcome == Outcome::Unfinished) {
            return false;
        }
        record.summary.ended = *at;
        record.summary.outcome = *outcome;
        record.summary.examined = numberOf(line, "diperiksa").value_or(0);
        record.summary.found = numberOf(line, "ditemukan").value_or(record.rows.size());
        record.summary.unreadable =
            numberOf(line, "tak_terbaca").value_or(record.unreadable.size());
        record.counted = numberOf(line, "dihitung").value_or(0);
        record.membersExamined = numberOf(line, "anggota_arsip").value_or(0);
        record.failedLookups = numberOf(line, "gagal_cari").value_or(0);
        record.elapsedSeconds = numberOf(line, "lama_detik").value_or(0);
        record.outcomeText = bytesOf(line, "pesan").value_or("");
        ended = true;
        return true;
    }
    if (kind == "tindakan") {
        const auto action = wordOf<ActionKind>(line, "tindakan", ActionKindWords);
        const auto result = wordOf<ActionResult>(line, "hasil", ActionResultWords);
        const auto at = timeOf(line, "waktu");
        const auto path = bytesOf(line, "path");
        if (!action || !result || !at || !path) {
            return false;
        }
        record.actions.push_back(
            {*action, *at, *path, *result, bytesOf(line, "nama_karantina").value_or("")});
        return true;
    }
    return false;
}

} // namespace

std::string_view outcomeWord(Outcome outcome) {
    // at throws std::out_of_range for a value beyond the table, where plain indexing would read
    // past it.
    return OutcomeWords.at(static_cast<std::size_t>(outcome));
}

std::string_view actionResultWord(ActionResult result) {
    return ActionResultWords.at(static_cast<std::size_t>(result));
}

std::string_view actionKindWord(ActionKind kind) {
    return ActionKindWords.at(static_cast<std::size_t>(kind));
}

std::string isoTime(std::int64_t seconds) {
    // Rounds down for times before 1970: for -1 the day is (-1 - 86399) / 86400 = -1 and inDay is
    // 86399, which prints as 1969-12-31T23:59:59Z.
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const std::int64_t inDay = seconds - days * 86400;
    // civil_from_days
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days passed so far, so that the last day of a leap year does not spill into
    // the next. Day 1460 of an era gives (1460 - 1) / 365 = 3, still year 3.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // mp counts months from March as 0, so 10 and 11 are January and February, which belong to the
    // next civil year; hence the one added to the year below.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    std::array<char, 96> text{};
    // Years 0 to 9999 fill exactly 20 characters, the only length timeOfIso reads back.
    std::snprintf(text.data(), text.size(), "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(year), month, day, static_cast<long long>(inDay / 3600),
                  static_cast<long long>(inDay / 60 % 60), static_cast<long long>(inDay % 60));
    return text.data();
}

std::string startLine(const ScanStart& start) {
    Json line = typed("mulai");
    line["versi"] = RecordFormatVersion;
    putBytes(line, "program", start.program);
    line["mulai"] = isoTime(start.started);
    putBytes(line, "folder", start.folder);
    if (!start.moreTargets.empty()) {
        // Each a string when it is UTF-8, else {"hex": ...}: an array keeps their order.
        Json more = Json::array();
        for (const auto& target : start.moreTargets) {
            if (isUtf8(target)) {
                more.push_back(target);
            } else {
                more.push_back(Json{{"hex", platform::hexOf(target)}});
            }
        }
        line["sasaran_lain"] = std::move(more);
    }
    putBytes(line, "database", start.databasePath);
    line["versi_database"] = start.databaseVersion;
    return finished(line);
}

std::string detectionLine(const view::DetectionRow& row) {
    Json line = typed("deteksi");
    putBytes(line, "virus", row.virusName);
    putBytes(line, "path", row.path);
    line["ukuran"] = row.size;
    putBytes(line, "keterangan", row.remark);
    // Left out when empty: the reader gives an empty string for a missing key, so nothing is lost.
    if (!row.archive.empty()) {
        putBytes(line, "arsip", row.archive);
    }
    return finished(line);
}

std::string unreadableLine(const view::UnreadableEntry& entry) {
    Json line = typed("tak_terbaca");
    putBytes(line, "path", entry.path);
    putBytes(line, "alasan", entry.reason);
    return finished(line);
}

std::string endLine(const ScanEnd& end) {
    Json line = typed("ringkasan");
    line["selesai"] = isoTime(end.ended);
    line["dihitung"] = end.counted;
    line["diperiksa"] = end.examined;
    line["ditemukan"] = end.found;
    line["anggota_arsip"] = end.membersExamined;
    line["tak_terbaca"] = end.unreadable;
    line["gagal_cari"] = end.failedLookups;
    line["lama_detik"] = end.elapsedSeconds;
    // readLine refuses an end line with the outcome Unfinished, so a caller must pass one of the
    // others.
    line["hasil"] = std::string(outcomeWord(end.outcome));
    putBytes(line, "pesan", end.outcomeText);
    return finished(line);
}

std::string actionLine(const RecordedAction& action) {
    Json line = typed("tindakan");
    line["tindakan"] = std::string(actionKindWord(action.kind));
    line["waktu"] = isoTime(action.at);
    putBytes(line, "path", action.path);
    line["hasil"] = std::string(actionResultWord(action.result));
    if (!action.quarantineName.empty()) {
        putBytes(line, "nama_karantina", action.quarantineName);
    }
    return finished(line);
}

ScanRecord parseRecord(std::string_view text, std::string id) {
    ScanRecord record;
    record.summary.id = std::move(id);
    bool ended = false;
    // Each turn cuts one line off the front, so the loop ends. Of two lines where the second lacks
    // its line feed, the first is read and the second only counted as skipped.
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty()) {
            continue;
        }
        // A line is whole with its line feed: one without was cut by a crash, however much of
        // it made it to the disk.
        if (end == std::string_view::npos || !readLine(line, record, ended)) {
            ++record.skippedLines;
        }
    }
    // Lines read before the break still count, so an unfinished scan reports as many detections
    // and unreadable files as its text holds.
    if (!ended) {
        record.summary.ended.reset();
        record.summary.outcome = Outcome::Unfinished;
        record.summary.found = record.rows.size();
        record.summary.unreadable = record.unreadable.size();
    }
    return record;
}

} // namespace trelin::history
