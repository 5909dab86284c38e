#pragma once

#include "response/ResultListActions.h"
#include "session/NoticeText.h"

#include <string>

namespace trelin::session {

// The status line after Hapus or Karantina: how many files were deleted or moved (and where),
// how many were already gone, how many failed and of those how many had changed since the scan,
// and how many a stop left; "Tak ada virus yang dihapus..." when nothing was listed, and the
// refusal when the quarantine moved nothing at all.
std::string actionStatusText(const response::ActionReport& report);

// The same words split for a desktop notice: "3 virus telah dihapus..." (or where the files
// were moved to, or why nothing was) as its title, what was gone, failed or left as its body.
NoticeText actionNotice(const response::ActionReport& report);

// Why a quarantine moved nothing: "Folder karantina '...' milik pengguna lain; tidak ada file
// yang dipindahkan.", the folder with its final separator.
std::string refusalText(const response::QuarantineRefusal& refusal);

// Why `action` left a listed file where it was: "berubah sejak diperiksa", "tidak dapat
// dihapus" or "tidak dapat dipindahkan".
std::string failureText(response::Action action, const response::ActionFailure& failure);

} // namespace trelin::session
