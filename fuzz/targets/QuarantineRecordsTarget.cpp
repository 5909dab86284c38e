#include "FuzzTargets.h"
#include "response/QuarantineRecords.h"

#include <string>

namespace trelin::fuzz {

void quarantineRecordsTarget(Input input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const auto file = response::RecordFile::parse(text);
    if (!file) {
        return;
    }
    // Every line is written back as it was read, only the last one given its line feed.
    std::string expected(text);
    if (!expected.ends_with('\n')) {
        expected.push_back('\n');
    }
    if (file->text() != expected) {
        throw FuzzFailure("the record file is not written back byte for byte");
    }
    // A record read from a line reads back the same from the line written for it.
    for (const auto& line : file->lines()) {
        if (!line.record) {
            continue;
        }
        const std::string written = response::recordLine(*line.record);
        const auto again = response::RecordFile::parse(std::string(response::RecordHeader) + "\n" +
                                                       written + "\n");
        if (!again || again->lines().size() != 1 || again->lines()[0].record != line.record) {
            throw FuzzFailure("line " + std::to_string(line.number) +
                              " does not read back from the line written for its record");
        }
    }
}

} // namespace trelin::fuzz
