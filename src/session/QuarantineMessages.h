#pragma once

#include "response/QuarantineStore.h"

#include <string>
#include <vector>

namespace trelin::session {

// The quarantine's outcomes in the words its user reads, as trelin-scan's quarantine commands
// and the quarantine window show them. The bytes of names and paths are as they are: each
// front end escapes or decodes the whole line for its own output. Recorded texts (a name or an
// origin of a record line) are escaped here already, as they may hold any byte.

// Why the quarantine could not serve a call ("folder karantina '...' tidak dapat dikunci");
// empty for None.
std::string quarantineProblemText(const response::QuarantineProblem& problem);

// What became of one file restored or deleted for good, naming it: "virus.exe_vir: dipulihkan
// ke '...'", or why not (a problem of the whole quarantine in its own words).
std::string quarantineOutcomeText(const response::QuarantineOutcome& outcome);

// For a name given that is not in the quarantine but is the original name of files that are:
// which quarantine names to give instead ("pakai nama karantinanya: laporan.doc_vir").
std::string quarantineNameHint(const std::vector<std::string>& quarantineNames);

// Why a record line is not used: "tidak dapat dibaca", "nama '...' bukan file karantina"...
std::string recordLineReason(const response::RecordLineProblem& problem);

// The line and its reason, after the record file's path: "PATH baris 4: tidak dapat dibaca".
std::string recordLineText(const std::string& recordFilePath,
                           const response::RecordLineProblem& problem);

} // namespace trelin::session
