/*
 * Turns the report of a delete or quarantine action into Indonesian text for the status line and
 * for a desktop notice. Both come from one choice: an empty list first, then a refusal, then the
 * counts, so the two wordings can't drift apart. The status text is that notice joined into one
 * line. A refusal takes its words either from the quarantine store's own problem or from the state
 * of the folder, and a single row's failure is worded separately.
 */
#include "session/ActionMessages.h"

#include "platform/Paths.h"
#include "session/QuarantineMessages.h"

namespace trelin::session {
namespace {

// Shared by the summary and by failureText, so a row and the status line name this cause in the
// same words.
constexpr const char* ChangedReason = "berubah sejak diperiksa";

NoticeText reportNotice(const response::ActionReport& report) {
    NoticeText notice;
    std::string& text = notice.title;
    // Files already gone are counted in handled, so they are taken out here and reported in the
    // body. This relies on gone not exceeding handled: handled 5 and gone 1 give "4 virus telah
    // dihapus...".
    text = std::to_string(report.handled - report.gone);
    if (report.action == response::Action::Delete) {
        text += " virus telah dihapus...";
    } else {
        text.append(" virus telah dipindahkan ke folder '")
            .append(platform::withTrailingSeparator(report.quarantineFolder))
            .append("' ...");
    }
    std::string& rest = notice.body;
    // Puts a space before each sentence but the first. The return type is spelled out because a
    // deduced one would be a copy, and the appended words would be lost.
    const auto sentence = [&rest]() -> std::string& {
        return rest.append(rest.empty() ? "" : " ");
    };
    if (report.archives > 0) {
        sentence()
            .append(std::to_string(report.archives))
            .append(report.action == response::Action::Delete ? " arsip ikut dihapus."
                                                              : " arsip ikut dipindahkan.");
    }
    if (report.gone > 0) {
        sentence().append(std::to_string(report.gone)).append(" sudah tidak ada.");
    }
    if (report.failed > 0) {
        // Changed files are a subset of the failed ones, so they are named inside the same
        // sentence: "2 gagal, 1 di antaranya berubah sejak diperiksa."
        std::size_t changed = 0;
        for (const auto& failure : report.failures) {
            changed += failure.outcome == platform::Change::Changed ? 1U : 0U;
        }
        sentence().append(std::to_string(report.failed)).append(" gagal");
        if (changed > 0) {
            rest.append(", ")
                .append(std::to_string(changed))
                .append(" di antaranya ")
                .append(ChangedReason);
        }
        rest.append(".");
    }
    if (report.stopped) {
        sentence()
            .append("Dihentikan; ")
            .append(std::to_string(report.untried))
            .append(" belum ditangani.");
    }
    return notice;
}

} // namespace

NoticeText actionNotice(const response::ActionReport& report) {
    // Tested before the refusal: with an empty list the answer is that there was nothing to act
    // on, even if a refusal is set.
    if (report.listed == 0) {
        return {report.action == response::Action::Delete ? "Tak ada virus yang dihapus..."
                                                          : "Tak ada virus yang dikarantina...",
                {}};
    }
    if (report.refusal) {
        return {refusalText(*report.refusal), {}};
    }
    return reportNotice(report);
}

std::string actionStatusText(const response::ActionReport& report) {
    return joinedText(actionNotice(report));
}

std::string refusalText(const response::QuarantineRefusal& refusal) {
    // A problem of the store wins over the folder's; refusal.problem is read only when the store
    // reports None.
    if (refusal.store.kind != response::QuarantineProblem::Kind::None) {
        std::string text = "Karantina: ";
        return text.append(quarantineProblemText(refusal.store))
            .append("; tidak ada file yang dipindahkan.");
    }
    // Appended piece by piece: GCC 12 at -O3 takes "'" + string for an overlapping copy.
    std::string folder(1, '\'');
    folder.append(platform::withTrailingSeparator(refusal.folder)).push_back('\'');
    std::string text;
    // Each text ends in a semicolon without a space, as the closing words added after the switch
    // begin with one.
    switch (refusal.problem) {
    case platform::OwnFolderProblem::Link:
        text = "Folder karantina " + folder + " adalah link, bukan folder;";
        break;
    case platform::OwnFolderProblem::NotAFolder:
        text = folder + " bukan folder;";
        break;
    case platform::OwnFolderProblem::OtherOwner:
        text = "Folder karantina " + folder + " milik pengguna lain;";
        break;
    default:
        text = "Folder karantina " + folder + " tidak dapat dibuat atau dibuka;";
        break;
    }
    return text + " tidak ada file yang dipindahkan.";
}

std::string failureText(response::Action action, const response::ActionFailure& failure) {
    if (failure.outcome == platform::Change::Changed) {
        return ChangedReason;
    }
    return action == response::Action::Delete ? "tidak dapat dihapus" : "tidak dapat dipindahkan";
}

} // namespace trelin::session
