#include "session/ScanMessages.h"

namespace trelin::session {

NoticeText outcomeNotice(const engine::ScanSummary& summary) {
    NoticeText notice;
    notice.title = summary.stopped ? "Proses dihentikan, " : "Pemeriksaan selesai, ";
    notice.title += summary.found == 0 ? std::string("tak ada virus ditemukan.")
                                       : std::to_string(summary.found) + " virus ditemukan.";
    std::string& rest = notice.body;
    const auto sentence = [&rest](std::string text) {
        rest.append(rest.empty() ? "" : " ").append(text);
    };
    // The files counted are the tree's own; what was looked at inside archives is said apart.
    if (summary.membersExamined > 0) {
        sentence(std::to_string(summary.membersExamined) + " isi arsip diperiksa.");
    }
    // What the scan could not look at is part of its verdict.
    if (!summary.unreadable.empty()) {
        sentence(std::to_string(summary.unreadable.size()) + " tidak dapat dibaca.");
    }
    if (summary.failedLookups > 0) {
        sentence("Deteksi CRC tidak berjalan lengkap.");
    }
    return notice;
}

std::string outcomeText(const engine::ScanSummary& summary) {
    return joinedText(outcomeNotice(summary));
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
