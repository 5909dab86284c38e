// A scan's outcome as the status line says it, and the same words split for a desktop notice:
// one case for every part an outcome can have; and the words a scan of several named folders and
// files puts before its outcome.

#include "session/ScanMessages.h"

#include <gtest/gtest.h>

namespace {

using trelin::engine::ScanSummary;

// Scan summaries are made from a few counts, and their words checked both as a notice's title and
// body and as the single status line. The line must be the title and body joined by one space, or
// the title alone when there is no body. summary() sets only the fields the words are tested on,
// and its later arguments default to 0, so a row names just the parts it is about. A separate test
// covers targetsText, the words put before the outcome.
ScanSummary summary(std::uint64_t found, bool stopped, std::uint64_t members = 0,
                    std::size_t unreadable = 0, std::uint64_t failedLookups = 0) {
    ScanSummary made;
    made.found = found;
    made.stopped = stopped;
    made.membersExamined = members;
    // The same entry as many times as asked. Only their number reaches the words: 3 entries give
    // '3 tidak dapat dibaca.', without the path or the reason.
    made.unreadable.assign(unreadable, {"/data/x", "akses ditolak"});
    made.failedLookups = failedLookups;
    return made;
}

TEST(ScanMessages, EveryOutcomeAsTheStatusLineAndAsANotice) {
    // The title depends on found and stopped alone; whatever else happened goes into the body.
    // EverythingAtOnce pins the body's order: archive contents, unreadable entries, then failed
    // lookups. Failed lookups are told without their number, so 7 and 1 give the same sentence.
    const struct {
        const char* label;
        ScanSummary summary;
        std::string title;
        std::string body;
    } cases[] = {
        {"Clean", summary(0, false), "Pemeriksaan selesai, tak ada virus ditemukan.", ""},
        {"Found", summary(2, false), "Pemeriksaan selesai, 2 virus ditemukan.", ""},
        {"Stopped", summary(0, true), "Proses dihentikan, tak ada virus ditemukan.", ""},
        {"StoppedAfterFinding", summary(1, true), "Proses dihentikan, 1 virus ditemukan.", ""},
        {"InsideArchives", summary(1, false, 4), "Pemeriksaan selesai, 1 virus ditemukan.",
         "4 isi arsip diperiksa."},
        {"Unreadable", summary(0, false, 0, 3), "Pemeriksaan selesai, tak ada virus ditemukan.",
         "3 tidak dapat dibaca."},
        {"LookupsFailed", summary(1, false, 0, 0, 7), "Pemeriksaan selesai, 1 virus ditemukan.",
         "Deteksi CRC tidak berjalan lengkap."},
        {"EverythingAtOnce", summary(5, true, 2, 1, 1), "Proses dihentikan, 5 virus ditemukan.",
         "2 isi arsip diperiksa. 1 tidak dapat dibaca. Deteksi CRC tidak berjalan lengkap."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto notice = trelin::session::outcomeNotice(c.summary);
        EXPECT_EQ(notice.title, c.title);
        EXPECT_EQ(notice.body, c.body);
        EXPECT_EQ(trelin::session::outcomeText(c.summary),
                  c.body.empty() ? c.title : c.title + " " + c.body);
    }
}

TEST(ScanMessages, TargetsAreNamedByHowManyFoldersAndFiles) {
    // A count of 0 is left out together with its comma, as in '2 file: ' for 0 and 2. The colon
    // and space at the end let the outcome follow directly, and with nothing named there is no
    // colon either.
    const struct {
        std::size_t folders;
        std::size_t files;
        const char* text;
    } cases[] = {
        {3, 0, "3 folder: "}, {1, 0, "1 folder: "}, {2, 1, "2 folder, 1 file: "},
        {0, 2, "2 file: "},   {0, 0, ""},
    };
    for (const auto& entry : cases) {
        // The rows have no label, so the two counts are printed to tell which one failed.
        EXPECT_EQ(trelin::session::targetsText(entry.folders, entry.files), entry.text)
            << entry.folders << " " << entry.files;
    }
}

} // namespace
