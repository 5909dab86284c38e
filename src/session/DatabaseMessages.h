#pragma once

#include "signatures/DatabaseDamage.h"
#include "signatures/HashSignatures.h"

#include <string>

namespace trelin::session {

// What is wrong with a damaged signature database and where, in one line for its user (no
// final period): the line that stops the reading and the first entry it no longer reaches, or
// the version line at fault.
// The file's own bytes are escaped as in the rows.
std::string describeDamage(const signatures::DatabaseDamage& damage);

// A few words for what is wrong with a hash list file ("rusak", "tidak dapat dibaca"), as
// ScanSession::DatabaseFault has them.
std::string hashListProblem(const signatures::HashListDamage& damage);
// What is wrong with a damaged hash list file and where, in one line (no final period); empty
// when the few words say it all. The file's own bytes are escaped as in the rows.
std::string describeDamage(const signatures::HashListDamage& damage);

} // namespace trelin::session
