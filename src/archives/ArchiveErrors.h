#pragma once

#include "archives/ArchiveOutcome.h"

#include <string_view>

namespace trelin::archives {

// What libarchive's message of a failed read means for the outcome: Encrypted for a password it
// would need, Unsupported for a method or format it cannot read, Damaged for anything else.
// libarchive tells these apart only in its words (its error numbers mix them).
ArchiveEnd endForError(std::string_view message);

} // namespace trelin::archives
