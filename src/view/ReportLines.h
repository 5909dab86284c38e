#pragma once

#include "view/AntivirusView.h"

#include <array>
#include <string>
#include <string_view>

namespace trelin::view {

// A row as one line: name, path, size and remark separated by TABs. In the path a TAB, CR, LF
// and backslash are written \t, \r, \n and \\, so that every row stays one line; on Windows,
// where the backslash is the separator, it stays as it is.
std::string formatRow(const DetectionRow& row);

// A path as formatRow writes it.
std::string escapedPath(std::string_view path);

// The five lines that close a scan's report: the examined, total and found counters, the
// elapsed time and the outcome, as the view's captions hold them.
std::array<std::string, 5> summaryLines(const AntivirusView& view);

} // namespace trelin::view
