#pragma once

// Internal to the Linux file services: the journal of the hold folders a removal makes beside
// the file it removes, so that a run killed in the middle of one leaves nothing behind for good.

#include <string>
#include <string_view>

namespace trelin::platform {

// The first part of a hold folder's name: it tells whoever finds one what it is and who cleans
// it up ("Trelin Antivirus is deleting"). The process id and a count follow.
inline constexpr std::string_view HoldFolderPrefix = ".trelin-antivirus-menghapus-";

// Notes, before the hold folder `path` is made, that this process is about to make it; and once
// it is gone, that it is. Each process writes a journal file of its own in the state folder of
// the user it runs as ($XDG_STATE_HOME/trelin, by default ~/.local/state/trelin, mode 0700 and
// owned by that user), locked while the process lives, so two copies never write one journal.
// A note costs a write; false when no journal can be kept (no usable state folder), which leaves
// only the hold folder's name to tell what it is.
bool journalHoldFolder(const std::string& path);
void journalHoldFolderGone(const std::string& path);

// Puts back every entry that an ended process left in a hold folder of its journal (under its
// own name, never replacing) and removes the emptied folder; a folder whose entry cannot go back
// is noted in this process's journal, to be tried again at the next start. Only a real folder of
// the user, open to nobody else, with a hold folder's name, reached without a link, is touched.
void recoverHoldFolders();

} // namespace trelin::platform
