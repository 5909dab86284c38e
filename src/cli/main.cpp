// trelin-scan: scans a folder from a terminal with the same engine as the main window.

#include "cli/ConsoleView.h"
#include "cli/FileList.h"
#include "cli/ScanRequest.h"
#include "engine/ElapsedClock.h"
#include "history/ReportText.h"
#include "platform/Console.h"
#include "platform/DataFolders.h"
#include "platform/FileWatch.h"
#include "platform/Interrupt.h"
#include "platform/ProgramGuard.h"
#include "platform/QuarantineFolder.h"
#include "platform/System.h"
#include "session/ActionMessages.h"
#include "session/RecordMessages.h"
#include "session/ScanMessages.h"
#include "session/ScanSession.h"
#include "view/ReportLines.h"

#include <chrono>
#include <cstdio>

using namespace trelin;

namespace {

void printLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// One line on stderr, bytes as they are (a path may hold any byte but the separator).
void printError(const std::string& text) {
    const std::string line = "trelin-scan: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// "database WHAT: PATH[: DETAIL]", the path escaped as in the rows.
std::string databaseLine(const std::string& what, const std::string& path,
                         const std::string& detail) {
    std::string line = "database ";
    line.append(what).append(": ").append(view::escapedPath(path));
    if (!detail.empty()) {
        line += ": " + detail;
    }
    return line;
}

// Whether everything printed so far reached stdout; says so on stderr when not.
bool reportWritten() {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return true;
    }
    std::fprintf(stderr, "trelin-scan: hasil tidak dapat ditulis\n");
    return false;
}

// Why the database of the user's signature folder does not serve; empty when it does or there
// is none.
std::string userDatabaseNote(const signatures::DatabaseLocation& location) {
    using State = signatures::UserDatabaseState;
    switch (location.userDatabase()) {
    case State::Absent:
    case State::InUse:
        return {};
    case State::NotNewer:
        return "tidak lebih baru";
    case State::Refused:
        return "folder ditolak (tautan, milik pengguna lain, atau tidak dapat dibuat privat)";
    case State::Unusable:
        return "bukan file biasa atau tidak dapat dibaca";
    case State::Damaged:
        return "rusak";
    }
    return {};
}

// --versi-database: which database serves, its version and its entry count; what keeps it from
// serving, as before a scan, when none can.
int showDatabaseVersion(session::ScanSession& session) {
    if (const auto fault = session.databaseFault(); !fault.what.empty()) {
        printError(databaseLine(fault.what, fault.path, fault.detail));
        return cli::ExitError;
    }
    const signatures::DatabaseIndex* index = session.database().currentIndex();
    if (index == nullptr) { // gone since it was judged
        printError(databaseLine("tidak dapat dibaca", session.databasePath(), ""));
        return cli::ExitError;
    }
    printLine(std::string("Database: ").append(view::escapedPath(session.databasePath())));
    printLine(std::string("Versi: ").append(std::to_string(index->version())));
    printLine(std::string("Jumlah entri: ").append(std::to_string(index->entryCount())));
    if (const auto& lists = session.hashListPaths(); !lists.empty()) {
        printLine(std::string("Signature hash: ")
                      .append(std::to_string(session.hashSignatures().signatureCount()))
                      .append(" entri, daftar izin: ")
                      .append(std::to_string(session.hashSignatures().allowedCount()))
                      .append(" entri, dari ")
                      .append(std::to_string(lists.size()))
                      .append(" file"));
    }
    const auto& location = session.databaseLocation();
    if (const auto note = userDatabaseNote(location); !note.empty()) {
        printLine(std::string("Database pengguna tidak dipakai: ")
                      .append(view::escapedPath(location.userDatabasePath()))
                      .append(": ")
                      .append(note));
    }
    return reportWritten() ? cli::ExitClean : cli::ExitError;
}

int run(int argc, char** argv) {
    platform::prepareConsole();
    // A reader gone from the pipe (`| head`) makes a write fail, which the report says, as it
    // does for any stdout that cannot be written; it never ends the program in the middle.
    platform::ignoreBrokenPipe();
    auto& files = platform::systemFileSystem();
    auto request = cli::parseScanRequest(platform::commandLineArguments(argc, argv), files);
    if (const auto* exit = std::get_if<cli::EarlyExit>(&request)) {
        return exit->code;
    }
    files.recoverInterruptedRemovals();
    if (const auto* quarantine = std::get_if<cli::QuarantineRequest>(&request)) {
        response::QuarantineStore store(files, platform::quarantineFolder());
        // A signal stops the work after the file at hand is in one place with its record.
        platform::catchInterrupt();
        const int code = cli::runQuarantineRequest(store, *quarantine, stdout, stderr,
                                                   [] { return platform::takeInterrupt(); });
        return reportWritten() ? code : cli::ExitError;
    }
    if (const auto* update = std::get_if<cli::UpdateRequest>(&request)) {
        auto updater = signatures::DatabaseUpdater::forProgram(files);
        const int code = cli::runUpdateRequest(updater, *update, stdout, stderr);
        return reportWritten() ? code : cli::ExitError;
    }
    if (const auto* past = std::get_if<cli::HistoryRequest>(&request)) {
        history::RecordStore store(files, history::recordFolder());
        const int code = cli::runHistoryRequest(store, *past, stdout, stderr);
        return reportWritten() ? code : cli::ExitError;
    }
    auto& scan = std::get<cli::ScanRequest>(request);
    // Opened before the scan, so a file that cannot take the report stops nothing half way.
    std::unique_ptr<platform::AppendFile> log;
    if (!scan.logFile.empty()) {
        log = files.openAppendFile(scan.logFile, 0600);
        if (!log) {
            printError("--log: file tidak dapat dibuka untuk ditambahi (bukan file biasa, "
                       "tautan, atau tanpa izin): " +
                       view::escapedPath(scan.logFile));
            return cli::ExitError;
        }
    }

    // With --json the rows and the status go into the lines instead.
    cli::ConsoleView view(scan.json ? nullptr : stdout, stderr, platform::isTerminal(stderr));
    session::ScanSession session(view, {files, platform::systemProcesses(),
                                        std::move(scan.database), platform::quarantineFolder(),
                                        history::recordFolder(), "trelin-scan"});
    if (scan.json) {
        session.setLineSink([](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
        });
    }
    session.loadHashLists(scan.hashLists);
    if (scan.databaseVersionOnly) {
        return showDatabaseVersion(session);
    }
    // A database that cannot be read to its end would call files clean it never checked; a hash
    // list left out would leave its signatures unused.
    if (const auto fault = session.databaseFault(); !fault.what.empty()) {
        printError(databaseLine(fault.what, fault.path, fault.detail));
        return cli::ExitError;
    }
    std::optional<std::vector<std::string>> targets;
    if (scan.listFile) {
        // Exactly the files it names, each as the walk would meet it; one that cannot be
        // scanned is an unreadable entry of the report.
        auto listed = cli::readFileList(*scan.listFile);
        if (!listed) {
            printError("daftar file tidak dapat dibaca: " +
                       view::escapedPath(*scan.listFile == "-" ? "stdin" : *scan.listFile));
            return cli::ExitError;
        }
        const std::string working = files.canonicalFolder(".").value_or(std::string());
        for (auto& path : *listed) {
            path = cli::listedPath(path, working);
        }
        targets = std::move(listed);
    } else {
        targets = cli::scanTargets(files, scan.paths);
    }
    if (!targets) {
        return cli::ExitError;
    }
    // The digest store serves the scan, or it reads every file: either way the scan goes on.
    if (const auto warning =
            session.useDigestStore(platform::userCacheFolder(), scan.readEveryFile);
        !warning.empty()) {
        printError(warning);
    }
    view.setHandlers({[&] { session.requestStop(); }, [&] { session.elapsedClockTick(); },
                      [&] { session.bannerTick(); }});

    platform::catchInterrupt();
    platform::enableFileChangeSignals();
    const auto& scanned = session.scan(*targets, scan.scope);
    view.clearProgress();
    if (const auto problem = session.recordFolderProblem();
        problem != history::RecordFolderProblem::None) {
        printError(session::recordFolderWarning(problem, session.recordFolder()));
    } else if (session.recordWriteFailed()) {
        printError(session::recordWriteWarning(session.recordFolder()));
    }
    // With --json the lines hold the summary; with --hanya-terinfeksi stdout holds the rows
    // alone. The exit code still tells the outcome.
    if (!scan.json && !scan.onlyInfected) {
        for (const auto& line : view::summaryLines(
                 scanned.examined, scanned.counted, scanned.found,
                 engine::elapsedCaption(std::chrono::round<std::chrono::seconds>(scanned.elapsed)),
                 session::outcomeText(scanned), scanned.skipped)) {
            printLine(line);
        }
    }

    if (const auto& saving = session.digestStoreSaving(); !saving.empty()) {
        printError(saving);
    }

    cli::ScanVerdict verdict;
    verdict.found = scanned.found > 0;
    verdict.stopped = scanned.stopped;
    verdict.incomplete = !scanned.unreadable.empty();
    if (const auto failed = scanned.failedLookups; failed > 0) {
        // Deleted, cut short or damaged in the middle of the scan.
        const auto fault = session.databaseFault();
        const std::string what = fault.what.empty() ? "sempat tidak dapat dibaca" : fault.what;
        std::string line =
            databaseLine(what + " di tengah pemeriksaan", session.databasePath(), fault.detail);
        line.append("; ")
            .append(std::to_string(failed))
            .append(" file tidak dapat diperiksa dengan CRC");
        printError(line);
        verdict.incomplete = true;
    }

    // Nothing is deleted or moved after a report that could not be written, nor after a scan
    // the user stopped: Ctrl-C is the way out of a command pointed at the wrong folder.
    // The report in the log once the scan and its action are over; a log that cannot take it
    // is an error, as a stdout that cannot is.
    const auto logged = [&] {
        if (log && !log->append(history::reportText(session.lastRecord()) + "\n")) {
            printError("--log: laporan tidak dapat ditulis: " + view::escapedPath(scan.logFile));
            return false;
        }
        return true;
    };
    if (!reportWritten()) {
        logged();
        return cli::ExitError;
    }
    if (scan.action && verdict.stopped) {
        std::fprintf(stderr, "trelin-scan: pemeriksaan dihentikan; tidak ada file yang dihapus "
                             "atau dipindahkan.\n");
        verdict.actionMissed = verdict.found;
    } else if (scan.action) {
        // A signal now stops the action after the file at hand is finished or undone.
        const auto acted = session.act(*scan.action, [] { return platform::takeInterrupt(); });
        const std::string status = view.caption(view::Control::Status);
        if (scan.json || scan.onlyInfected) {
            printError(status); // stdout holds only the lines, or the rows alone
        } else {
            printLine(status);
        }
        if (acted.refusal) {
            printError(session::refusalText(*acted.refusal));
        }
        for (const auto& failure : acted.failures) {
            printError(view::escapedPath(failure.path) + ": " +
                       session::failureText(acted.action, failure));
        }
        if (!reportWritten()) {
            // The files were acted on: what became of them is not lost with stdout.
            printError(status);
            logged();
            return cli::ExitError;
        }
        verdict.actionMissed = acted.failed > 0 || acted.stopped || acted.refusal.has_value();
    }
    if (!logged()) {
        return cli::ExitError;
    }
    return cli::exitCodeOf(verdict);
}

} // namespace

int main(int argc, char** argv) {
    return platform::runGuarded("trelin-scan", [&] { return run(argc, argv); });
}
