#pragma once

#include <string>
#include <vector>

namespace trelin::platform {

// The folders the program's data files (the signature database, the recovery script) are looked
// for in, in order: the program's own folder first, as a portable copy or a build folder has
// them; then, on Linux, the installed data folder, found relative to the program so an
// installed tree still works after it is moved. Without trailing separators.
std::vector<std::string> dataFolders(const std::string& programFolder);

} // namespace trelin::platform
