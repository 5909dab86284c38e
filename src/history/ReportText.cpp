/*
 * Turns a finished or broken-off ScanRecord into text for people: a plain report, a CSV table and
 * a one-line history entry. The small word functions map the enums to the Indonesian words that
 * these outputs share. The plain forms escape paths and names through the view helpers, whereas
 * the CSV keeps their bytes and relies on quoting. Whether summary.ended holds a value decides how
 * the end of a scan is shown, since a record without an end has no totals to trust. Nothing here
 * reads files or keeps state; each function builds its string from its arguments.
 */
#include "history/ReportText.h"

#include "history/RecordLines.h"
#include "view/ReportLines.h"

#include <array>

namespace trelin::history {

namespace {

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

// A CSV field: quoted, quotes doubled, a formula's first character defused.
std::string csvField(std::string_view text) {
    std::string field = "\"";
    // Only the first character decides whether a spreadsheet takes the field as a formula. The
    // text =a"b comes out as "'=a""b", with the apostrophe inside the quotes.
    if (!text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' ||
                          text.front() == '@')) {
        field += '\'';
    }
    for (const char c : text) {
        field += c;
        if (c == '"') {
            field += '"';
        }
    }
    return field += '"';
}

// Appends one row to `text`. An empty field is still written, as a pair of quotes, so a row has as
// many columns as fields are passed.
void csvLine(std::string& text, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (const auto field : fields) {
        if (!first) {
            text += ',';
        }
        first = false;
        text += csvField(field);
    }
    text += "\r\n";
}

} // namespace

std::string_view actionWords(ActionKind kind) {
    return kind == ActionKind::Delete ? "Hapus" : "Karantina";
}

// Only Done is worded by the kind of action. A value outside the enum falls through to "gagal", so
// an unknown result is never told as a success.
std::string_view resultWords(ActionKind kind, ActionResult result) {
    switch (result) {
    case ActionResult::Done:
        return kind == ActionKind::Delete ? "dihapus" : "dikarantina";
    case ActionResult::Gone:
        return "sudah tidak ada";
    case ActionResult::Changed:
        return "berubah sejak diperiksa, dibiarkan";
    case ActionResult::Exists:
        return "nama di karantina sudah terpakai";
    case ActionResult::Failed:
        return "gagal";
    case ActionResult::Refused:
        return "folder karantina ditolak";
    }
    return "gagal";
}

// Unfinished and any value outside the enum share the last return, so neither can read as
// "bersih".
std::string_view outcomeWords(Outcome outcome) {
    switch (outcome) {
    case Outcome::Clean:
        return "bersih";
    case Outcome::Found:
        return "ditemukan";
    case Outcome::Incomplete:
        return "tidak lengkap";
    case Outcome::Stopped:
        return "dihentikan";
    case Outcome::Unfinished:
        break;
    }
    return "tidak selesai";
}

std::string readableTime(std::int64_t seconds) {
    std::string iso = isoTime(seconds); // "YYYY-MM-DDTHH:MM:SSZ"
    // Relies on isoTime's fixed layout: index 10 is the "T" and the last character is the "Z".
    // "2026-12-19T22:13:00Z" becomes "2026-12-19 22:13:00 UTC".
    iso[10] = ' ';
    iso.pop_back();
    return iso + " UTC";
}

std::string summaryLineText(const RecordSummary& summary) {
    std::string line = summary.id;
    line.append("\t").append(readableTime(summary.started));
    line.append("\t").append(view::escapedPath(summary.folder));
    // Two further targets show as " (+2)"; their paths appear only in the full report.
    if (!summary.moreTargets.empty()) {
        line.append(" (+").append(number(summary.moreTargets.size())).append(")");
    }
    // The number examined is known only from the end of a scan, so an unfinished one shows "?"
    // instead of a misleading 0.
    line.append("\tdiperiksa ").append(summary.finished() ? number(summary.examined) : "?");
    line.append("\tditemukan ").append(number(summary.found));
    line.append("\ttidak dapat dibaca ").append(number(summary.unreadable));
    line.append("\t").append(outcomeWords(summary.outcome));
    return line;
}

std::string reportText(const ScanRecord& record) {
    const auto& summary = record.summary;
    std::string text = "Laporan Pemeriksaan Trelin Antivirus\n";
    text.append("Mulai    : ").append(readableTime(summary.started)).append("\n");
    text.append("Selesai  : ")
        .append(summary.ended ? readableTime(*summary.ended)
                              : std::string("tidak selesai (program berhenti di tengah "
                                            "pemeriksaan)"))
        .append("\n");
    text.append("Folder   : ").append(view::escapedPath(summary.folder)).append("\n");
    for (const auto& target : summary.moreTargets) {
        text.append("           ").append(view::escapedPath(target)).append("\n");
    }
    text.append("Database : ").append(view::escapedPath(record.databasePath));
    text.append(" (versi ").append(number(record.databaseVersion)).append(")\n");
    if (!record.program.empty()) {
        text.append("Program  : ").append(view::escapedText(record.program)).append("\n");
    }
    text += "\n";
    // Counts the rows listed below, not summary.found, so the heading agrees with its list even
    // when lines of the record were skipped.
    text.append("Virus ditemukan: ").append(number(record.rows.size())).append("\n");
    for (const auto& row : record.rows) {
        text.append(view::formatRow(row)).append("\n");
    }
    text += "\n";
    text.append("Tidak dapat dibaca: ").append(number(record.unreadable.size())).append("\n");
    for (const auto& entry : record.unreadable) {
        text.append(view::escapedPath(entry.path))
            .append(": ")
            .append(view::escapedText(entry.reason))
            .append("\n");
    }
    text += "\n";
    // Totals, elapsed time and outcome text come from the end of the scan. Without one they would
    // be defaults, so the other branch says plainly that the scan did not finish.
    if (summary.ended) {
        const std::uint64_t seconds = record.elapsedSeconds;
        std::array<char, 40> elapsed{};
        // 3725 seconds give "01:02:05". Hours are not wrapped into days: 360000 seconds give
        // "100:00:00", and even the largest 64-bit count fits the 40 bytes.
        std::snprintf(elapsed.data(), elapsed.size(), "Elapsed : %02llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
        for (const auto& line :
             view::summaryLines(summary.examined, record.counted, summary.found, elapsed.data(),
                                view::escapedText(record.outcomeText))) {
            text.append(line).append("\n");
        }
    } else {
        text += "Hasil: pemeriksaan tidak selesai; yang belum diperiksa tidak dapat disebut "
                "bersih.\n";
    }
    // The heading appears only when there is an action to list.
    if (!record.actions.empty()) {
        text += "\nTindakan:\n";
        for (const auto& action : record.actions) {
            text.append(readableTime(action.at))
                .append("\t")
                .append(actionWords(action.kind))
                .append("\t")
                .append(view::escapedPath(action.path))
                .append("\t")
                .append(resultWords(action.kind, action.result));
            if (!action.quarantineName.empty()) {
                text.append(" sebagai ").append(view::escapedText(action.quarantineName));
            }
            text += "\n";
        }
    }
    return text;
}

// Every row fills the same eight columns, with empty strings where a kind has no value; a new
// column must be added to each csvLine call. "keterangan" varies by kind: the database path, a
// remark, a reason, the outcome text or the action's words.
std::string reportCsv(const ScanRecord& record) {
    std::string text;
    csvLine(text,
            {"jenis", "path", "virus", "ukuran", "keterangan", "hasil", "waktu", "nama_karantina"});
    const auto& summary = record.summary;
    // The temporaries made by readableTime and number live until the end of the full call, which
    // is long enough because csvLine copies the fields before it returns.
    csvLine(text, {"mulai", summary.folder, "", "", record.databasePath, "",
                   readableTime(summary.started), ""});
    for (const auto& target : summary.moreTargets) {
        csvLine(text, {"sasaran", target, "", "", "", "", "", ""});
    }
    for (const auto& row : record.rows) {
        csvLine(text,
                {"deteksi", row.path, row.virusName, number(row.size), row.remark, "", "", ""});
    }
    for (const auto& entry : record.unreadable) {
        csvLine(text, {"tak_terbaca", entry.path, "", "", entry.reason, "", "", ""});
    }
    // Written for an unfinished scan too, with an empty time. In this row the "ukuran" column
    // holds the number of files examined, not a size in bytes.
    csvLine(text, {"ringkasan", summary.folder, "", number(summary.examined), record.outcomeText,
                   outcomeWords(summary.outcome),
                   summary.ended ? readableTime(*summary.ended) : std::string(), ""});
    for (const auto& action : record.actions) {
        csvLine(text, {"tindakan", action.path, "", "", actionWords(action.kind),
                       resultWords(action.kind, action.result), readableTime(action.at),
                       action.quarantineName});
    }
    return text;
}

} // namespace trelin::history
