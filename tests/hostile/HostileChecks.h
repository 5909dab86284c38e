#pragma once

#include "HostileScan.h"
#include "HostileTrees.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace trelin::hostile {

// The outcome of a scan that ran to its end.
std::string completeStatus(std::size_t found);

// A path as a test message shows it: bytes that are not printable ASCII as \xNN, and a very
// long path cut in the middle.
std::string shown(std::string_view path);

// The checks every scan of a hostile tree must pass: it finished and says so, examined every
// entry it could list, detected exactly the expected files, opened nothing but regular files
// and each at most once, and read nothing from files too large for any detector.
void expectCompleteScan(const ScanOutcome& outcome, const Expectation& expected);

// Removes a test's tree itself unless the test failed (then the folder is kept to look at):
// the standard library's removal holds a descriptor per level and cannot be trusted with a
// tree 1500 folders deep.
void removeTreeUnlessFailed(const std::string& path);

} // namespace trelin::hostile
