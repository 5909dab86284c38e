// The words the Riwayat window shows for what a record keeps as values.
#pragma once

#include "history/ScanRecord.h"

#include <string>

namespace trelin::auxwindows {

// The action of a record's line: "Hapus" or "Karantina".
std::string actionWords(history::ActionKind kind);

// What became of the file: "dihapus", "dikarantina (NAME)", "sudah tidak ada", "gagal" and the
// like, as the saved report says it.
std::string actionResultWords(const history::RecordedAction& action);

} // namespace trelin::auxwindows
