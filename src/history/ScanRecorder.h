#pragma once

#include "engine/ScanResult.h"
#include "history/RecordLines.h"
#include "history/RecordStore.h"
#include "response/ResultListActions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace trelin::history {

// Where the lines of a scan go besides its record file: trelin-scan --json's stdout.
using LineSink = std::function<void(std::string_view line)>;

// Writes one scan's record as it goes: the "mulai" line at the start, a line for each row and
// unreadable entry as the scan meets it, the "ringkasan" line at the end (flushed to disk),
// then a "tindakan" line for each file an action came to. Each line is appended at once, so a
// crash leaves every line written before it and no "ringkasan". The record is also kept as a
// value (record()), for a report of the scan without its file. Without a file (the record folder
// refused) only the value and the sink are written.
class ScanRecorder : public engine::ScanObserver {
public:
    explicit ScanRecorder(std::unique_ptr<RecordFile> file, LineSink sink = {});

    void started(const ScanStart& start);
    // The scan's rows and unreadable entries, as the engine tells them.
    void detected(const view::DetectionRow& row) override;
    void unreadable(const view::UnreadableEntry& entry) override;
    void finished(const ScanEnd& end);
    void acted(const response::ActionReport& report, std::int64_t now);

    const ScanRecord& record() const { return m_record; }
    // The record file's name; empty without one.
    std::string id() const;
    // Whether a line could not be written to the file.
    bool writeFailed() const { return m_writeFailed; }

private:
    void put(const std::string& line);

    std::unique_ptr<RecordFile> m_file;
    LineSink m_sink;
    ScanRecord m_record;
    bool m_writeFailed = false;
};

// How the summary ended, for the record.
Outcome outcomeOf(const engine::ScanSummary& summary);
// The end line's facts of a summary.
ScanEnd endOf(const engine::ScanSummary& summary, std::int64_t ended, std::string outcomeText);

} // namespace trelin::history
