#pragma once

#include "platform/FileSystem.h"
#include "response/ProcessTable.h"
#include "response/QuarantineStore.h"
#include "view/AntivirusView.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trelin::response {

// The two actions on the result list.
enum class Action : std::uint8_t { Delete, Quarantine };

// A listed file an action left where it was, and why.
struct ActionFailure {
    std::string path;
    // Changed: it is no longer the file the scan examined; otherwise (Exists, Failed) the
    // delete or the move could not be done.
    platform::Change outcome = platform::Change::Failed;

    friend bool operator==(const ActionFailure&, const ActionFailure&) = default;
};

// A listed file an action came to, and what became of it.
struct FileOutcome {
    std::string path; // the file of the tree (an archive, for rows found inside it)
    platform::Change outcome = platform::Change::Failed;
    std::string quarantineName; // its name in the quarantine folder, once moved there

    friend bool operator==(const FileOutcome&, const FileOutcome&) = default;
};

// Why a quarantine moved nothing at all: its folder cannot serve (`problem`), or the folder
// opened but its record file is none the program may keep (`store`, otherwise None).
struct QuarantineRefusal {
    platform::OwnFolderProblem problem = platform::OwnFolderProblem::None;
    std::string folder; // the quarantine folder, without a trailing separator
    QuarantineProblem store;

    friend bool operator==(const QuarantineRefusal&, const QuarantineRefusal&) = default;
};

// What an action did with the listed files.
struct ActionReport {
    Action action = Action::Delete;
    std::string quarantineFolder; // where a quarantine moves files, without a trailing separator
    std::size_t listed = 0;       // rows listed when it began
    std::size_t handled = 0;      // rows that left the list: deleted, moved, or already gone
    std::size_t gone = 0;         // of those, the files that were gone before the action came
    std::size_t failed = 0;       // still in place, still listed
    std::vector<ActionFailure> failures;      // one for each failed file
    std::vector<FileOutcome> files;           // each file acted on, in the order acted on
    std::optional<QuarantineRefusal> refusal; // why nothing was tried at all
    bool stopped = false;                     // asked to stop before every row was done
    std::size_t untried = 0; // after a stop: the rows still listed that it never came to
    // Of the files handled, the archives whose listed members went with them.
    std::size_t archives = 0;
};

// Deletes every listed file, or moves it into the quarantine folder under its own name
// followed by "_vir" (a free "name.N_vir" when that is taken) with a record of where it came
// from (QuarantineStore), from the last row to the first. The caller words the report for the
// status line (session/ActionMessages).
// Only a file that is still the one the scan examined is touched: its row holds the file's
// stamp, checked on the very entry that is removed or moved. Before a file is touched, the
// programs running it are stopped. A row leaves the list when its file was handled or was
// already gone; the report counts how many were handled, how many were already gone and how
// many failed, and the found count shows how many are still listed. Every action uses the exact
// path the walk found. The quarantine folder must be the user's own real folder, or nothing is
// moved. A row found inside an archive acts on the archive file (DetectionRow::file), once for
// all of its rows, which leave the list with it or stay with it; a member runs as no program,
// so nothing is stopped for it.
class ResultListActions {
public:
    ResultListActions(view::AntivirusView& view, platform::FileSystem& files,
                      ProcessTable& processes, std::string quarantineFolder);

    // `stopRequested` is asked before each file: once it says yes, the rest stay as they are.
    ActionReport apply(Action action, const std::function<bool()>& stopRequested = {});

    const std::string& quarantineFolder() const { return m_quarantineFolder; }

private:
    // What became of the row's file; the name it got in the quarantine in `quarantineName`.
    platform::Change act(Action action, const view::DetectionRow& row, QuarantineStore* quarantine,
                         std::string& quarantineName);

    view::AntivirusView& m_view;
    platform::FileSystem& m_files;
    ProcessTable& m_processes;
    std::string m_quarantineFolder; // without a trailing separator
};

} // namespace trelin::response
