#pragma once

#include "archives/ArchiveOutcome.h"

#include <string>

namespace trelin::archives {

// Why an archive was not read to its end, in a few words for its user, as an unreadable entry's
// reason: "arsip terenkripsi", "melebihi batas arsip (...)", "arsip rusak" and the like.
std::string describe(const ArchiveOutcome& outcome);

} // namespace trelin::archives
