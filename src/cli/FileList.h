#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::cli {

// The paths of a list of files, separated by NUL bytes as `find -print0` writes them, read from
// the file `source` ("-": stdin). Empty entries (a NUL at the end, two in a row) name nothing.
// Nothing when it cannot be read.
std::optional<std::vector<std::string>> readFileList(const std::string& source);

// `path` absolute (relative to `workingFolder`, which is absolute) and without "." or ".."
// components or repeated separators, taken by its text alone: the scan opens the folders of the
// result through no link, so the path names the very place the text does.
std::string listedPath(std::string_view path, const std::string& workingFolder);

} // namespace trelin::cli
