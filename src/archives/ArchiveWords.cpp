/*
 * Puts the way an archive's reading ended into a short Indonesian phrase. Only the limit case
 * looks further into the outcome: limitWords then adds in brackets which bound was met.
 */
#include "archives/ArchiveWords.h"

namespace trelin::archives {

namespace {

// Each suffix brings its own leading space, so None leaves the phrase as it is.
std::string limitWords(ArchiveLimit limit) {
    switch (limit) {
    case ArchiveLimit::Members:
        return " (jumlah anggota)";
    case ArchiveLimit::TotalBytes:
        return " (ukuran setelah dibuka)";
    case ArchiveLimit::Ratio:
        return " (rasio pemadatan)";
    case ArchiveLimit::Nesting:
        return " (arsip di dalam arsip terlalu dalam)";
    case ArchiveLimit::MemberBytes:
        return " (anggota terlalu besar)";
    case ArchiveLimit::None:
        break;
    }
    return {};
}

} // namespace

std::string describe(const ArchiveOutcome& outcome) {
    switch (outcome.end) {
    case ArchiveEnd::Encrypted:
        return "arsip terenkripsi";
    case ArchiveEnd::LimitReached:
        return "melebihi batas arsip" + limitWords(outcome.limit);
    case ArchiveEnd::Damaged:
        return "arsip rusak";
    case ArchiveEnd::Unsupported:
        return "format arsip tidak didukung";
    case ArchiveEnd::Unreadable:
        return "arsip tidak dapat dibaca";
    // These ends give an empty string, so a caller can tell from it that there is no reason to
    // show.
    case ArchiveEnd::Reading:
    case ArchiveEnd::Complete:
    case ArchiveEnd::NotAnArchive:
        break;
    }
    return {};
}

} // namespace trelin::archives
