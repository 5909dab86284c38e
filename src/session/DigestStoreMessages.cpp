/*
 * Words what went wrong when the digest store's folder was opened, its file read or its digests
 * saved. Each of the three functions switches on one result and returns an empty string when the
 * user needs no warning, so callers can test for emptiness. The folder warnings and the one for a
 * damaged file left in place end in the same reminder that files are read in full.
 */
#include "session/DigestStoreMessages.h"

#include "platform/Paths.h"
#include "session/QuotedPath.h"

namespace trelin::session {
namespace {

// A path in quotes, as the other messages name theirs. Appended piece by piece: GCC 12 at -O3
// takes "'" + string for an overlapping copy.
const char* const EveryFileRead = " setiap file dibaca.";

} // namespace

// The folder is shown with its final separator, in quotes. NoPlace leaves it out, as there is no
// folder to name.
std::string storeFolderWarning(digeststore::StoreFolderProblem problem, const std::string& folder) {
    using digeststore::StoreFolderProblem;
    const std::string named = quotedPath(platform::withTrailingSeparator(folder));
    std::string text;
    switch (problem) {
    case StoreFolderProblem::None:
        return text;
    case StoreFolderProblem::NoPlace:
        text = "Sidik file tidak disimpan: folder cache pengguna tidak dapat ditentukan;";
        break;
    case StoreFolderProblem::Link:
        text = "Folder sidik file " + named + " adalah link, bukan folder;";
        break;
    // Ends in "dan" and not in a semicolon, so the shared ending continues the sentence: "sidik
    // file tidak disimpan dan setiap file dibaca."
    case StoreFolderProblem::NotAFolder:
        text = named + " bukan folder; sidik file tidak disimpan dan";
        break;
    case StoreFolderProblem::OtherOwner:
        text = "Folder sidik file " + named + " milik pengguna lain;";
        break;
    case StoreFolderProblem::Unusable:
        text = "Folder sidik file " + named + " tidak dapat dibuat atau dibuka;";
        break;
    }
    return text + EveryFileRead;
}

std::string storeLoadWarning(digeststore::StoreLoadNote note, const std::string& file) {
    using digeststore::StoreLoadNote;
    switch (note) {
    // A store that was read, is missing or belongs to other tables is no trouble to report, so
    // these fall through to the empty result.
    case StoreLoadNote::Read:
    case StoreLoadNote::Missing:
    case StoreLoadNote::OtherTables:
        break;
    // Names the file the damaged store was set aside as, so the user can find it. The reminder
    // about reading each file is left to DamagedLeft, where the store stays unused.
    case StoreLoadNote::SetAside:
        return "Sidik file " + quotedPath(file) + " rusak; disisihkan sebagai " +
               digeststore::SetAsideName + " dan dibuat baru.";
    case StoreLoadNote::DamagedLeft:
        return "Sidik file " + quotedPath(file) + " rusak dan tidak dipakai;" + EveryFileRead;
    }
    return {};
}

std::string storeSavingWarning(digeststore::StoreSaving saving, const std::string& file) {
    using digeststore::StoreSaving;
    switch (saving) {
    // Having nothing to save counts as success here and gives no warning.
    case StoreSaving::Saved:
    case StoreSaving::NothingToSave:
        break;
    case StoreSaving::Busy:
        return "Sidik file " + quotedPath(file) +
               " tidak diperbarui: salinan lain program ini sedang menyimpannya.";
    case StoreSaving::Failed:
        return "Sidik file " + quotedPath(file) +
               " tidak dapat disimpan; isinya tetap seperti semula.";
    }
    return {};
}

} // namespace trelin::session
