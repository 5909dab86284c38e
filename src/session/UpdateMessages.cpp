/*
 * Words the outcome of installing or undoing a database update for its user, in Indonesian. The
 * functions only build text from the outcome they are handed: they keep no state and can be called
 * in any order. An update has one of two readings, refusalText() for a refused one or
 * installedLines() with changeLines() for an installed one, while rollbackText() covers success
 * and failure alike. Paths and names are escaped before they are joined into a line.
 */
#include "session/UpdateMessages.h"

#include "session/DatabaseMessages.h"
#include "view/ReportLines.h"

namespace trelin::session {

namespace {

using signatures::RollbackResult;
using signatures::UpdateRefusal;

// Version 0 stands for a database without a version: 7 gives "versi 7", 0 gives "tanpa versi".
std::string versionText(std::uint64_t version) {
    return version == 0 ? std::string("tanpa versi") : "versi " + std::to_string(version);
}

const char* const NoUserFolderText =
    "folder signature pengguna tidak dapat ditentukan (HOME atau LOCALAPPDATA tidak ada)";

// Expects a path that is already escaped, as both callers pass it; escaping here again could alter
// it twice.
std::string refusedFolderText(const std::string& path) {
    return "folder signature pengguna ditolak: " + path +
           " (tautan, milik pengguna lain, atau tidak dapat dibuat privat)";
}

// outcome.path names a different file from case to case: the database, its signature, the key file
// or the folder, so each text has to say which one it means. The switch has no default, which lets
// a compiler warn when a new refusal has no words; the return after it covers values outside the
// enumeration.
std::string reason(const signatures::UpdateOutcome& outcome) {
    const std::string path = view::escapedPath(outcome.path);
    switch (outcome.refusal) {
    case UpdateRefusal::None:
        return {};
    case UpdateRefusal::NoUserFolder:
        return NoUserFolderText;
    case UpdateRefusal::FolderRefused:
        return refusedFolderText(path);
    case UpdateRefusal::FileMissing:
        return "file tidak ditemukan: " + path;
    case UpdateRefusal::FileUnreadable:
        return "file tidak dapat dibaca: " + path;
    case UpdateRefusal::FileDamaged:
        // The damage is optional, so a damaged file without details still gets the plain word
        // "rusak".
        return "database rusak: " + path + ": " +
               (outcome.damage ? describeDamage(*outcome.damage) : std::string("rusak"));
    case UpdateRefusal::SignatureMissing:
        return "tanda tangan tidak ditemukan: " + path +
               " (--tanpa-tanda-tangan memasangnya tanpa pemeriksaan)";
    case UpdateRefusal::SignatureUnreadable:
        return "tanda tangan tidak dapat dibaca: " + path;
    case UpdateRefusal::SignatureMalformed:
        return "bukan tanda tangan minisign: " + path;
    case UpdateRefusal::KeysMissing:
        return "kunci publik tidak ditemukan atau tidak dapat dibaca: " + path;
    case UpdateRefusal::KeysDamaged:
        if (outcome.keyLine == 0) {
            return "kunci publik tidak ada di " + path;
        }
        return path + " baris " + std::to_string(outcome.keyLine) + ": bukan kunci publik";
    case UpdateRefusal::UnknownKey:
        return "ditandatangani dengan kunci " + outcome.keyId + " yang tidak tercantum di " + path;
    case UpdateRefusal::BadSignature:
        return "tanda tangan tidak cocok: " + path + " (file atau tanda tangannya telah berubah)";
    // Offering version 3 while 5 is in use reads "versi 3 tidak lebih baru dari versi 5 yang
    // dipakai", then the path of the one in use. This is the only refusal that names two
    // databases.
    case UpdateRefusal::NotNewer:
        return versionText(outcome.version) + " tidak lebih baru dari " +
               versionText(outcome.versionInUse) + " yang dipakai (" +
               view::escapedPath(outcome.pathInUse) + ")";
    case UpdateRefusal::LockFailed:
        return "kunci folder tidak dapat diambil: " + path;
    case UpdateRefusal::PreviousUnkept:
        return "database sebelumnya tidak dapat dibaca untuk disimpan: " + path;
    case UpdateRefusal::WriteFailed:
        return "tidak dapat menulis " + path;
    }
    return {};
}

} // namespace

// Meant for a refused outcome: with UpdateRefusal::None the reason is empty and only the frame of
// the sentence remains.
std::string refusalText(const signatures::UpdateOutcome& outcome) {
    return "pembaruan ditolak: " + reason(outcome) + "; database yang dipakai tidak berubah";
}

// The result is four lines in a fixed order, whether or not the signature was checked.
std::vector<std::string> installedLines(const signatures::UpdateOutcome& outcome) {
    std::vector<std::string> lines;
    lines.push_back("Database terpasang: " + view::escapedPath(outcome.installedPath));
    std::string version = "Versi: " + std::to_string(outcome.version);
    // An empty pathInUse means there is no earlier database to compare with, and the bracket is
    // left out. Going from 7 to 8 gives "Versi: 8 (sebelumnya versi 7, ...)".
    if (!outcome.pathInUse.empty()) {
        version += " (sebelumnya " + versionText(outcome.versionInUse) + ", " +
                   view::escapedPath(outcome.pathInUse) + ")";
    }
    lines.push_back(version);
    if (outcome.verified) {
        std::string signature = "Tanda tangan: sah, kunci " + outcome.keyId;
        // The comment is free text, so it is escaped before it is shown, and it appears only
        // beside a signature that was checked.
        if (!outcome.trustedComment.empty()) {
            signature += " (" + view::escapedText(outcome.trustedComment) + ")";
        }
        lines.push_back(signature);
    } else {
        lines.push_back("Tanda tangan: tidak diperiksa");
    }
    lines.push_back("Perubahan: " + std::to_string(outcome.changes.added.size()) +
                    " entri ditambahkan, " + std::to_string(outcome.changes.removed.size()) +
                    " dihapus, " + std::to_string(outcome.changes.renamed.size()) +
                    " diganti nama");
    return lines;
}

// The limit counts entries and not the closing line, so the result can hold limit + 1 lines. With
// 5 added, 2 removed, 1 renamed and a limit of 6, it gives five "+" lines, one "-" line and "...
// dan 2 perubahan lain". A limit of 0 leaves just the closing line, and no changes at all give an
// empty list.
std::vector<std::string> changeLines(const signatures::DatabaseChanges& changes,
                                     std::size_t limit) {
    std::vector<std::string> lines;
    const std::size_t total =
        changes.added.size() + changes.removed.size() + changes.renamed.size();
    // Once the limit is reached further entries are passed over without being formatted. oldName
    // is read only for '~', the mark of a rename.
    const auto add = [&](char mark, const signatures::DatabaseChanges::Entry& entry) {
        if (lines.size() >= limit) {
            return;
        }
        std::string line(1, mark);
        line.append(" ").append(view::escapedText(entry.key)).append(" ");
        if (mark == '~') {
            line.append(view::escapedText(entry.oldName)).append(" -> ");
        }
        lines.push_back(line.append(view::escapedText(entry.name)));
    };
    for (const auto& entry : changes.added) {
        add('+', entry);
    }
    for (const auto& entry : changes.removed) {
        add('-', entry);
    }
    for (const auto& entry : changes.renamed) {
        add('~', entry);
    }
    // Because the groups are added in the order added, removed, renamed, a small limit cuts
    // renames first; the total from before the loops tells how many entries are missing.
    if (total > lines.size()) {
        lines.push_back("... dan " + std::to_string(total - lines.size()) + " perubahan lain");
    }
    return lines;
}

// For PreviousRestored, outcome.version is the version put back, not the one undone. The path is
// used only by the results that concern a file or folder.
std::string rollbackText(const signatures::RollbackOutcome& outcome) {
    const std::string path = view::escapedPath(outcome.path);
    switch (outcome.result) {
    case RollbackResult::PreviousRestored:
        return "Pembaruan dibatalkan: database sebelumnya (" + versionText(outcome.version) +
               ") dipasang kembali: " + path;
    case RollbackResult::ShippedAgain:
        return "Pembaruan dibatalkan: " + path + " dihapus; database bawaan dipakai lagi";
    case RollbackResult::NothingToUndo:
        return "tidak ada pembaruan yang dapat dibatalkan";
    case RollbackResult::NoUserFolder:
        return NoUserFolderText;
    case RollbackResult::FolderRefused:
        return refusedFolderText(path);
    case RollbackResult::LockFailed:
        return "kunci folder tidak dapat diambil: " + path;
    // Unlike the same case in reason(), this text adds that the database in use is unchanged,
    // since no refusalText() wraps it.
    case RollbackResult::WriteFailed:
        return "tidak dapat menulis " + path + "; database yang dipakai tidak berubah";
    }
    return {};
}

std::string unverifiedWarning() {
    return "peringatan: tanda tangan tidak diperiksa; database ini belum terverifikasi";
}

} // namespace trelin::session
