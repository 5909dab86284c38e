#pragma once

#include "history/RecordStore.h"

#include <string>
#include <string_view>

namespace trelin::session {

// The one warning line of a scan that goes on without its record: why the record folder
// `folder` cannot serve. Empty for RecordFolderProblem::None.
std::string recordFolderWarning(history::RecordFolderProblem problem, const std::string& folder);

// The warning of a record whose lines could not all be written.
std::string recordWriteWarning(const std::string& folder);

// Why the record `id` cannot be shown; empty when it was read.
std::string recordReadingText(const history::RecordReading& reading, std::string_view id,
                              const std::string& folder);

} // namespace trelin::session
