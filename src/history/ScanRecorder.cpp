/*
 * Follows one scan as it happens and tells it twice: as lines, sent through put() to the record
 * file and the sink, and as the ScanRecord kept in memory. The calls are expected in the order
 * started(), then detected() and unreadable() as they occur, finished(), and acted() for later
 * actions. File and sink are both optional, and a failed write stops only the file. The free
 * functions at the end turn the engine's summary into the ScanEnd that finished() takes.
 */
#include "history/ScanRecorder.h"

#include "platform/StepProbe.h"

namespace trelin::history {

namespace {

// Refused has no counterpart here: acted() sets it itself when the whole action was turned down.
ActionResult resultOf(platform::Change change) {
    using platform::Change;
    switch (change) {
    case Change::Done:
        return ActionResult::Done;
    case Change::Missing:
        return ActionResult::Gone;
    case Change::Changed:
        return ActionResult::Changed;
    case Change::Exists:
        return ActionResult::Exists;
    case Change::Failed:
        break;
    }
    return ActionResult::Failed;
}

// Only what the record keeps of a row.
view::DetectionRow keptOf(const view::DetectionRow& row) {
    view::DetectionRow kept;
    kept.virusName = row.virusName;
    kept.path = row.path;
    kept.size = row.size;
    kept.remark = row.remark;
    kept.archive = row.archive;
    return kept;
}

} // namespace

ScanRecorder::ScanRecorder(std::unique_ptr<RecordFile> file, LineSink sink)
    : m_file(std::move(file)), m_sink(std::move(sink)) {
    // Asks m_file and not `file`, which was moved from in the initializer list.
    m_record.summary.id = m_file ? m_file->id() : std::string();
}

std::string ScanRecorder::id() const {
    return m_file ? m_file->id() : std::string();
}

void ScanRecorder::put(const std::string& line) {
    // After the first failure the file gets no more lines, but the sink still receives every one
    // and the record in memory stays complete.
    if (m_file && !m_writeFailed) {
        m_writeFailed = !m_file->append(line);
    }
    platform::passStep("record:line");
    if (m_sink) {
        m_sink(line);
    }
}

void ScanRecorder::started(const ScanStart& start) {
    m_record.summary.started = start.started;
    m_record.summary.folder = start.folder;
    m_record.summary.moreTargets = start.moreTargets;
    m_record.program = start.program;
    m_record.databasePath = start.databasePath;
    m_record.databaseVersion = start.databaseVersion;
    put(startLine(start));
}

void ScanRecorder::detected(const view::DetectionRow& row) {
    m_record.rows.push_back(keptOf(row));
    // A running count, for a record looked at before the end; finished() replaces it with the
    // engine's total.
    ++m_record.summary.found;
    put(detectionLine(row));
}

void ScanRecorder::unreadable(const view::UnreadableEntry& entry) {
    m_record.unreadable.push_back(entry);
    ++m_record.summary.unreadable;
    put(unreadableLine(entry));
}

void ScanRecorder::finished(const ScanEnd& end) {
    // Setting `ended` is what makes summary.finished() true.
    m_record.summary.ended = end.ended;
    m_record.summary.examined = end.examined;
    m_record.summary.found = end.found;
    m_record.summary.unreadable = end.unreadable;
    m_record.summary.outcome = end.outcome;
    m_record.counted = end.counted;
    m_record.membersExamined = end.membersExamined;
    m_record.failedLookups = end.failedLookups;
    m_record.elapsedSeconds = end.elapsedSeconds;
    m_record.outcomeText = end.outcomeText;
    put(endLine(end));
    // The end on the disk before the program says the scan is over.
    if (m_file && !m_writeFailed) {
        // A failed flush counts as a failed write, so later actions no longer go to the file.
        m_writeFailed = !m_file->sync();
    }
}

void ScanRecorder::acted(const response::ActionReport& report, std::int64_t now) {
    const auto kind =
        report.action == response::Action::Delete ? ActionKind::Delete : ActionKind::Quarantine;
    std::string lines;
    const auto add = [&](RecordedAction action) {
        // The line is built first, because the next statement moves the action away.
        lines += actionLine(action);
        m_record.actions.push_back(std::move(action));
    };
    if (report.refusal) {
        // A refusal is recorded as one action whose path is the quarantine folder, next to
        // whatever files the report lists.
        add({kind, now, report.refusal->folder, ActionResult::Refused, {}});
    }
    for (const auto& file : report.files) {
        add({kind, now, file.path, resultOf(file.outcome), file.quarantineName});
    }
    // A report with neither refusal nor files writes nothing and causes no flush.
    if (lines.empty()) {
        return;
    }
    // One append and one flush for the whole action.
    put(lines);
    if (m_file && !m_writeFailed) {
        m_writeFailed = !m_file->sync();
    }
}

// The order of the tests is the rule: a stopped scan with one detection is Found, and a stopped
// scan with two unreadable entries is Stopped. Clean remains only when none of the tests applies.
Outcome outcomeOf(const engine::ScanSummary& summary) {
    if (summary.found > 0) {
        return Outcome::Found;
    }
    if (summary.stopped) {
        return Outcome::Stopped;
    }
    if (!summary.unreadable.empty() || summary.failedLookups > 0) {
        return Outcome::Incomplete;
    }
    return Outcome::Clean;
}

ScanEnd endOf(const engine::ScanSummary& summary, std::int64_t ended, std::string outcomeText) {
    ScanEnd end;
    end.ended = ended;
    end.counted = summary.counted;
    end.examined = summary.examined;
    end.found = summary.found;
    end.membersExamined = summary.membersExamined;
    end.unreadable = summary.unreadable.size();
    end.failedLookups = summary.failedLookups;
    // The cast drops fractions: 59.9 seconds are recorded as 59.
    end.elapsedSeconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(summary.elapsed).count());
    end.outcome = outcomeOf(summary);
    end.outcomeText = std::move(outcomeText);
    return end;
}

} // namespace trelin::history
