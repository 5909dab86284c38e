/*
 * Maps the action kind and result stored in a scan record to the Indonesian words shown for them.
 */
#include "auxwindows/RecordWords.h"

#include "view/ReportLines.h"

namespace trelin::auxwindows {

// The report's own words (history/ReportText), which it keeps to itself.
std::string actionWords(history::ActionKind kind) {
    return kind == history::ActionKind::Delete ? "Hapus" : "Karantina";
}

std::string actionResultWords(const history::RecordedAction& action) {
    using history::ActionResult;
    switch (action.result) {
    case ActionResult::Done:
        if (action.kind == history::ActionKind::Delete) {
            return "dihapus";
        }
        // A quarantine name is added in brackets, escaped for display: "a.vir" gives "dikarantina
        // (a.vir)", and an empty name gives no brackets.
        return action.quarantineName.empty()
                   ? std::string("dikarantina")
                   : "dikarantina (" + view::escapedText(action.quarantineName) + ")";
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
    // A value that matches none of the cases reads as a failure, never as a success.
    return "gagal";
}

} // namespace trelin::auxwindows
