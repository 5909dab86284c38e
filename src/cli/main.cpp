// trelin-scan: scans a folder from a terminal with the same engine as the main window.

#include "cli/ConsoleView.h"
#include "cli/ScanRequest.h"
#include "platform/Console.h"
#include "platform/FileWatch.h"
#include "platform/Interrupt.h"
#include "platform/QuarantineFolder.h"
#include "platform/System.h"
#include "session/ScanSession.h"
#include "view/ReportLines.h"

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

// Whether everything printed so far reached stdout; says so on stderr when not.
bool reportWritten() {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return true;
    }
    std::fprintf(stderr, "trelin-scan: hasil tidak dapat ditulis\n");
    return false;
}

} // namespace

int main(int argc, char** argv) {
    platform::prepareConsole();
    auto& files = platform::systemFileSystem();
    auto request = cli::parseScanRequest(platform::commandLineArguments(argc, argv), files);
    if (const auto* exit = std::get_if<cli::EarlyExit>(&request)) {
        return exit->code;
    }
    auto& scan = std::get<cli::ScanRequest>(request);

    cli::ConsoleView view(stdout, stderr, platform::isTerminal(stderr));
    session::ScanSession session(view, {files, platform::systemProcesses(),
                                        std::move(scan.database), platform::quarantineFolder()});
    if (!cli::acceptDatabase(session.checkDatabase(), session.databasePath())) {
        return cli::ExitError;
    }
    const auto folder = cli::scanFolder(files, scan.folder);
    if (!folder) {
        return cli::ExitError;
    }
    view.setFolder(*folder);
    view.setHandlers({[&] { session.scanClick(); }, [&] { session.timer1Tick(); },
                      [&] { session.timer2Tick(); }});

    platform::catchInterrupt();
    platform::enableFileChangeSignals();
    session.scanClick();
    view.clearProgress();
    for (const auto& line : view::summaryLines(view)) {
        printLine(line);
    }

    // Nothing is deleted or moved after a report that could not be written, nor after a scan
    // the user stopped: Ctrl-C is the way out of a command pointed at the wrong folder.
    if (!reportWritten()) {
        return cli::ExitError;
    }
    response::ActionReport acted;
    if (scan.action && session.scanStoppedByUser()) {
        std::fprintf(stderr, "trelin-scan: pemeriksaan dihentikan; tidak ada file yang dihapus "
                             "atau dipindahkan.\n");
    } else if (scan.action) {
        // A signal now stops the action after the file at hand is finished or undone.
        acted = session.act(*scan.action, [] { return platform::takeInterrupt(); });
        printLine(view.caption(view::Control::status));
        if (!acted.refusal.empty()) {
            printError(acted.refusal);
        }
        for (const auto& failure : acted.failures) {
            printError(view::escapedPath(failure.path) + ": " + failure.reason);
        }
        if (!reportWritten()) {
            return cli::ExitError;
        }
    }
    if (acted.failed > 0 || acted.stopped) {
        return cli::ExitActionFailed;
    }
    return acted.handled > 0 || view.rowCount() > 0 ? cli::ExitFound : cli::ExitClean;
}
