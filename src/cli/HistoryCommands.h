#pragma once

#include "history/RecordStore.h"

#include <cstdio>
#include <optional>
#include <string>

namespace trelin::cli {

// trelin-scan --riwayat [ID]: the past scans instead of a scan.
struct HistoryRequest {
    std::optional<std::string> id; // one record whole; without it, the list
};

// Runs the request: the list, one line a scan and newest first, or the one record's report on
// `out`; why it cannot on `err`. The exit code: 0 done, 2 the record cannot be found or read (or
// the folder cannot serve).
int runHistoryRequest(history::RecordStore& store, const HistoryRequest& request, std::FILE* out,
                      std::FILE* err);

} // namespace trelin::cli
