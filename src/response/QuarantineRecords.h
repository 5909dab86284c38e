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

// What a file's name in the quarantine ends with.
inline constexpr std::string_view QuarantineSuffix = "_vir";

// The file whose lock every change of the quarantine holds (see OwnFolder::lock).
inline constexpr std::string_view LockFileName = "Catatan-Karantina.kunci";

// One record as a line of the record file: ten fields separated by TABs: name, original path,
// virus name, size, checksum, mode (octal), owner, group, modification time (nanoseconds) and
// quarantine time (ISO 8601, UTC). In the texts every control byte and backslash is escaped as in
// the scan's rows (\t, \r, \n, \\, \xHH); every other byte is written as it is, so a path that
// is not UTF-8 keeps its bytes. Without the line feed.
std::string recordLine(const QuarantineRecord& record);

// A line of the record file after its header, as it was read.
struct RecordLine {
    std::size_t number = 0; // its line number in the file read (the header is 1); 0 when added
    std::string text;       // its exact bytes, without the line feed
    std::optional<QuarantineRecord> record; // what it says; nothing when it cannot be read
};

// The record file: the header line, then one line per record. Its lines are kept as they were
// read, so that writing it again changes only the lines of the records added or dropped: a line
// this program cannot read (a hand edit, a field of a later version, a number out of range)
// stays byte for byte, and so does one it can. A line may end with CR LF as well as LF.
class RecordFile {
public:
    // A record file holding no record.
    RecordFile();
    // The record file of `text`; nothing when it is not one (another header or version).
    static std::optional<RecordFile> parse(std::string_view text);

    // The file's text, each line as it was read, added ones after them.
    std::string text() const;
    const std::vector<RecordLine>& lines() const { return m_lines; }

    void add(const QuarantineRecord& record);
    // Drops the line at `index` of lines().
    void dropLine(std::size_t index);

private:
    std::string m_header; // its exact bytes
    std::vector<RecordLine> m_lines;
};

// Seconds since the epoch as ISO 8601 in UTC ("2026-12-14T14:08:37Z"), and back.
std::string isoTime(std::int64_t seconds);
std::optional<std::int64_t> parseIsoTime(std::string_view text);

} // namespace trelin::response
