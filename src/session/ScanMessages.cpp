#include "session/ScanMessages.h"

namespace trelin::session {

std::string outcomeText(const engine::ScanSummary& summary) {
    std::string outcome = summary.stopped ? "Proses dihentikan, " : "Pemeriksaan selesai, ";
    outcome += summary.found == 0 ? std::string("tak ada virus ditemukan.")
                                  : std::to_string(summary.found) + " virus ditemukan.";
    // The files counted are the tree's own; what was looked at inside archives is said apart.
    if (summary.membersExamined > 0) {
        outcome.append(" ")
            .append(std::to_string(summary.membersExamined))
            .append(" isi arsip diperiksa.");
    }
    // What the scan could not look at is part of its verdict.
    if (!summary.unreadable.empty()) {
        outcome.append(" ")
            .append(std::to_string(summary.unreadable.size()))
            .append(" tidak dapat dibaca.");
    }
    if (summary.failedLookups > 0) {
        outcome += " Deteksi CRC tidak berjalan lengkap.";
    }
    return outcome;
}

std::string targetsText(std::size_t folders, std::size_t files) {
    std::string text;
    if (folders > 0) {
        text = std::to_string(folders) + " folder";
    }
    if (files > 0) {
        text += (text.empty() ? "" : ", ") + std::to_string(files) + " file";
    }
    return text.empty() ? text : text + ": ";
}

} // namespace trelin::session
