#pragma once

#include "signatures/DatabaseUpdate.h"

#include <cstddef>
#include <string>
#include <vector>

namespace trelin::session {

// Why an update was refused, in one line for its user (no final period): what was refused and
// why, and that the database in use did not change. Paths are escaped as in the rows.
std::string refusalText(const signatures::UpdateOutcome& outcome);

// What an installed update did, one line each: the version against the one before, whether its
// signature was checked and by which key, and the count of entries added, removed and renamed.
std::vector<std::string> installedLines(const signatures::UpdateOutcome& outcome);

// One line per changed entry ("+ KEY NAME", "- KEY NAME", "~ KEY OLD -> NEW"), at most `limit`
// of them, then a line saying how many more there are.
std::vector<std::string> changeLines(const signatures::DatabaseChanges& changes, std::size_t limit);

// What undoing the last update did, or why it could not, in one line (no final period).
std::string rollbackText(const signatures::RollbackOutcome& outcome);

// The warning of an update installed without a signature check.
std::string unverifiedWarning();

} // namespace trelin::session
