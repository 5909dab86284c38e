#pragma once

#include "signatures/DatabaseDamage.h"

#include <string>

namespace trelin::session {

// What is wrong with a damaged signature database and where, in one line for its user (no
// final period): the line that stops the reading and the first entry it no longer reaches, or
// the version line at fault.
// The file's own bytes are escaped as in the rows.
std::string describeDamage(const signatures::DatabaseDamage& damage);

} // namespace trelin::session
