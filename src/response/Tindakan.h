#pragma once

#include "platform/FileSystem.h"
#include "response/ProcessTable.h"
#include "view/AntivirusView.h"

#include <cstddef>
#include <string>

namespace trelin::response {

// The two actions on the result list.
enum class Aksi : std::uint8_t { hapus, karantina };

// What an action did with the listed files.
struct ActionReport {
    std::size_t handled = 0; // deleted, moved, or already gone
    std::size_t failed = 0;  // still in place, still listed
};

// Permission bits of a file in the quarantine: it can be read, never run.
inline constexpr unsigned QuarantinedFileMode = 0600;
// Permission bits of the quarantine folder when it has to be made.
inline constexpr unsigned QuarantineFolderMode = 0700;

// Deletes every listed file, or moves it into the quarantine folder under its own name
// followed by "_vir" (a free "name.N_vir" when that is taken), from the last row to the first.
// Before a file is touched, the programs running it are stopped and its attributes reset. A row
// leaves the list only when its file was handled; the status reports how many were and how
// many failed, and lblJumlahVirus shows how many are still listed. Every action uses the exact
// path the walk found.
class ResultListActions {
public:
    ResultListActions(view::AntivirusView& view, platform::FileSystem& files,
                      ProcessTable& processes, std::string quarantineFolder);

    ActionReport tindakan(Aksi aksi);

    const std::string& quarantineFolder() const { return m_quarantineFolder; }

private:
    platform::Change act(Aksi aksi, const view::DetectionRow& row);
    platform::Change quarantine(const std::string& path);
    std::string reportText(Aksi aksi, const ActionReport& report) const;

    view::AntivirusView& m_view;
    platform::FileSystem& m_files;
    ProcessTable& m_processes;
    std::string m_quarantineFolder; // without a trailing separator
};

// The name a file gets in the quarantine: its own name followed by "_vir", or, for the
// attempt-th free name after that one is taken, its name, ".", attempt and "_vir".
std::string quarantineName(std::string_view path, unsigned attempt);

} // namespace trelin::response
