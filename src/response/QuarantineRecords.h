#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::response {

// The record file in the quarantine folder, beside the quarantined files, so the folder describes
// itself wherever it is moved or copied.
inline constexpr std::string_view RecordFileName = "Catatan-Karantina.txt";

// Its first line: the format and its version. A file that does not begin with it is not read.
inline constexpr std::string_view RecordHeader = "# trelin-karantina 1";

// Where a quarantined file came from and why it was taken.
struct QuarantineRecord {
    std::string name;         // its name in the quarantine folder
    std::string originalPath; // the exact bytes of its path before the quarantine
    std::string virusName;
    std::uint64_t size = 0;
    std::string checksum; // the checksum text of its CRC-32; "" when it could not be had
    unsigned mode = 0;    // its permission bits before the quarantine
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::int64_t modifiedNs = 0;  // its modification time, nanoseconds since the epoch
    std::int64_t quarantined = 0; // when it was quarantined, seconds since the epoch (UTC)

    friend bool operator==(const QuarantineRecord&, const QuarantineRecord&) = default;
};

// The record file's text: the header line, then one line per record with ten fields separated
// by TABs: name, original path, virus name, size, checksum, mode (octal), owner, group,
// modification time (nanoseconds) and quarantine time (ISO 8601, UTC). In the texts every
// control byte and backslash is escaped as in the scan's rows (\t, \r, \n, \\, \xHH); every
// other byte is written as it is, so a path that is not UTF-8 keeps its bytes.
std::string encodeRecords(const std::vector<QuarantineRecord>& records);

// The records of a record file's text; nothing when it is not one (another header or version).
// A line that cannot be read is skipped, and so is any after the first of the same name.
std::optional<std::vector<QuarantineRecord>> decodeRecords(std::string_view text);

// Seconds since the epoch as ISO 8601 in UTC ("2026-12-14T14:08:37Z"), and back.
std::string isoTime(std::int64_t seconds);
std::optional<std::int64_t> parseIsoTime(std::string_view text);

} // namespace trelin::response
