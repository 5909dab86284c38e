#pragma once

#include <string>
#include <vector>

namespace trelin::platform {

// The folders the program's data files (the signature database, the recovery script) are looked
// for in, in order: the program's own folder first, as a portable copy or a build folder has
// them; then, on Linux, the installed data folder, found relative to the program so an
// installed tree still works after it is moved. Without trailing separators.
std::vector<std::string> dataFolders(const std::string& programFolder);

// The user's own signature folder, where a newer database may be put for this user alone:
// $XDG_DATA_HOME/trelin, or ~/.local/share/trelin when XDG_DATA_HOME is unset or not absolute;
// %LOCALAPPDATA%\Trelin on Windows. Without a trailing separator; empty when no home folder or
// local application data folder can be named. Its last component is named as it is, so the
// check that opens it refuses a link there.
std::string userDataFolder();

// The user's own state folder, where the program keeps what it writes of its runs (the scan
// records, the journal of removals): $XDG_STATE_HOME/trelin, or ~/.local/state/trelin when
// XDG_STATE_HOME is unset or not absolute; %LOCALAPPDATA%\Trelin on Windows. As userDataFolder.
std::string userStateFolder();
// The user's own cache folder, for what the program can always make again (the digests of the
// files a scan read): $XDG_CACHE_HOME/trelin, or ~/.cache/trelin when XDG_CACHE_HOME is unset or
// not absolute; %LOCALAPPDATA%\Trelin\cache on Windows. Named as userDataFolder is; empty when
// no home folder or local application data folder can be named.
std::string userCacheFolder();

} // namespace trelin::platform
