#pragma once

#include "view/AntivirusView.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::view {

// A row as one line: name, path, size and remark separated by TABs. Every control byte
// (0x00-0x1F and 0x7F) of a field is written as an escape: TAB, CR and LF as \t, \r and \n,
// the others as \xHH, and a backslash as \\, so that every row stays one line of four fields
// and nothing in a name can command a terminal. In a path on Windows, where the backslash is
// the separator, it stays as it is.
std::string formatRow(const DetectionRow& row);

// A path as formatRow writes it.
std::string escapedPath(std::string_view path);

// Any other text as formatRow writes a name: control bytes and backslashes escaped.
std::string escapedText(std::string_view text);

// The text that escapedText wrote; nothing when `text` holds a control byte or an escape that
// escapedText never writes.
std::optional<std::string> unescapedText(std::string_view text);

// The lines that close a scan's report: the files examined, the files counted, the
// detections, the entries skipped by the user's choice ("Dilewati : 3", only when there are
// any, so a plain scan has five lines), the elapsed time ("Elapsed : 00:00:03") and the outcome.
std::vector<std::string> summaryLines(std::uint64_t examined, std::uint64_t counted,
                                      std::uint64_t found, std::string_view elapsed,
                                      std::string_view outcome, std::uint64_t skipped = 0);

} // namespace trelin::view
