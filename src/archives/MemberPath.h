#pragma once

#include <span>
#include <string>
#include <string_view>

namespace trelin::archives {

// The report path of a member: the archive's own path, then each member's name down the levels,
// joined by "//", which a canonical path never holds: "a.zip//dalam.zip//virus.exe". Each name is
// report text: its runs of separators become one and it loses those at its ends, so the name
// "x//y" cannot pass for a level of its own.
std::string memberPath(std::string_view archivePath, std::span<const std::string> names);

} // namespace trelin::archives
