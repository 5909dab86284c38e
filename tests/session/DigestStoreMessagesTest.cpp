// The digest store's troubles in the words a user reads: one case for every value.

#include "session/DigestStoreMessages.h"

#include <gtest/gtest.h>

namespace {

using trelin::digeststore::StoreFolderProblem;
using trelin::digeststore::StoreLoadNote;
using trelin::digeststore::StoreSaving;

#ifdef _WIN32
// Three tables pair a value of the digest store with its exact Indonesian sentence: one for the
// folder, one for loading the file and one for saving it. Each row is a single call compared for
// equality, with no folder or file opened. An outcome the user need not hear of expects an empty
// string. The folder is spelt as the platform spells paths, because its words add the system's
// separator.
const std::string Folder = "C:\\Users\\ani\\AppData\\Local\\Trelin\\cache";
const std::string Shown = "'" + Folder + "\\'"; // as it is named, with its separator
#else
const std::string Folder = "/home/ani/.cache/trelin";
const std::string Shown = "'" + Folder + "/'";
#endif
// Plain text here, so it keeps forward slashes on every platform. The tables below spell the same
// path out in full, and both have to change together.
const std::string File = "/home/ani/.cache/trelin/Sidik-File.dat";

TEST(DigestStoreMessages, EveryReasonTheFolderIsNotUsed) {
    // The text is a std::string, unlike in the other tables, because most rows are put together
    // from Shown when the test runs.
    const struct {
        StoreFolderProblem problem;
        std::string text;
    } cases[] = {
        {StoreFolderProblem::None, ""},
        {StoreFolderProblem::NoPlace,
         "Sidik file tidak disimpan: folder cache pengguna tidak dapat ditentukan; setiap file "
         "dibaca."},
        {StoreFolderProblem::Link,
         "Folder sidik file " + Shown + " adalah link, bukan folder; setiap file dibaca."},
        {StoreFolderProblem::NotAFolder,
         Shown + " bukan folder; sidik file tidak disimpan dan setiap file dibaca."},
        {StoreFolderProblem::OtherOwner,
         "Folder sidik file " + Shown + " milik pengguna lain; setiap file dibaca."},
        {StoreFolderProblem::Unusable,
         "Folder sidik file " + Shown + " tidak dapat dibuat atau dibuka; setiap file dibaca."},
    };
    for (const auto& c : cases) {
        // The same folder is passed for every row, also for None and NoPlace, whose texts must
        // leave it out: in the second case there is no place to name.
        EXPECT_EQ(trelin::session::storeFolderWarning(c.problem, Folder), c.text);
    }
}

TEST(DigestStoreMessages, EveryWayTheFileWasRead) {
    // A missing file and one made for other tables are as silent as a good one. Damage is told in
    // both its forms, and the words differ in what follows: a file set aside is replaced by a new
    // one, while one left in place means every file is read.
    const struct {
        StoreLoadNote note;
        const char* text;
    } cases[] = {
        {StoreLoadNote::Read, ""},
        {StoreLoadNote::Missing, ""},
        {StoreLoadNote::OtherTables, ""},
        {StoreLoadNote::SetAside,
         "Sidik file '/home/ani/.cache/trelin/Sidik-File.dat' rusak; disisihkan sebagai "
         "Sidik-File.rusak dan dibuat baru."},
        {StoreLoadNote::DamagedLeft,
         "Sidik file '/home/ani/.cache/trelin/Sidik-File.dat' rusak dan tidak dipakai; setiap "
         "file dibaca."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trelin::session::storeLoadWarning(c.note, File), c.text);
    }
}

TEST(DigestStoreMessages, EveryOutcomeOfASave) {
    // Having nothing to save counts as success and stays silent. Busy and Failed both leave the
    // file without the new digests, but only Busy gives another copy of the program as the reason.
    const struct {
        StoreSaving saving;
        const char* text;
    } cases[] = {
        {StoreSaving::Saved, ""},
        {StoreSaving::NothingToSave, ""},
        {StoreSaving::Busy,
         "Sidik file '/home/ani/.cache/trelin/Sidik-File.dat' tidak diperbarui: salinan lain "
         "program ini sedang menyimpannya."},
        {StoreSaving::Failed,
         "Sidik file '/home/ani/.cache/trelin/Sidik-File.dat' tidak dapat disimpan; isinya tetap "
         "seperti semula."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trelin::session::storeSavingWarning(c.saving, File), c.text);
    }
}

} // namespace
