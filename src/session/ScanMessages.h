#pragma once

#include "engine/ScanResult.h"
#include "session/NoticeText.h"

#include <string>

namespace trelin::session {

// A scan's outcome in the words of the status line: "Pemeriksaan selesai, 2 virus ditemukan."
// or "Proses dihentikan, ...", then how many entries could not be read and whether the CRC
// detection ran short of its database.
std::string outcomeText(const engine::ScanSummary& summary);

// The same words split for a desktop notice: "Pemeriksaan selesai, 2 virus ditemukan." as its
// title, what could not be read and the rest as its body.
NoticeText outcomeNotice(const engine::ScanSummary& summary);

// What a scan of several named folders and files was given, put before its outcome:
// "3 folder: ", "2 folder, 1 file: ", "2 file: ".
std::string targetsText(std::size_t folders, std::size_t files);

} // namespace trelin::session
