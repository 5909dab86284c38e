// trelin-scan: scans a folder from a terminal with the same engine as the main window.

#include "cli/ConsoleView.h"
#include "cli/ScanRequest.h"
#include "engine/Captions.h"
#include "engine/ScanEngine.h"
#include "platform/Console.h"
#include "platform/FileWatch.h"
#include "platform/Interrupt.h"
#include "platform/QuarantineFolder.h"
#include "platform/System.h"
#include "response/ProcessTable.h"
#include "response/Tindakan.h"
#include "signatures/SignatureDatabase.h"

#include <cstdio>

using namespace trelin;

namespace {

void printLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int main(int argc, char** argv) {
    platform::prepareConsole();
    auto& files = platform::systemFileSystem();
    const auto request = cli::parseScanRequest(platform::commandLineArguments(argc, argv), files);
    if (const auto* exit = std::get_if<cli::EarlyExit>(&request)) {
        return exit->code;
    }
    const auto& scan = std::get<cli::ScanRequest>(request);

    signatures::SignatureDatabase database(files, scan.databasePath);
    if (const auto* index = database.currentIndex();
        index != nullptr && index->ending() != signatures::DatabaseIndex::Ending::EndLine) {
        std::fprintf(
            stderr,
            "trelin-scan: peringatan: %s rusak atau tidak lengkap (baris \"Selesai:Selesai\" "
            "tidak tercapai); file yang tidak tercantum tidak dapat diperiksa dengan CRC.\n",
            scan.databasePath.c_str());
    }

    response::ProcessTable processes(platform::systemProcesses());
    cli::ConsoleView view(scan.folder, stdout, stderr, platform::isTerminal(stderr));
    const std::string quarantine = platform::quarantineFolder();
    engine::ScanEngine engine(view, files, database, processes, quarantine);
    view.setHandlers({[&] { engine.cmdScanClick(); }, [&] { engine.Timer1Tick(); },
                      [&] { engine.Timer2Tick(); }});

    platform::catchInterrupt();
    platform::enableFileChangeSignals();
    engine.cmdScanClick();
    view.clearProgress();

    using engine::Control;
    printLine("File Diperiksa : " + view.caption(Control::lblFileDiperiksa));
    printLine("Total File : " + view.caption(Control::lblTotalFile));
    printLine("Virus Ditemukan : " + view.caption(Control::lblJumlahVirus));
    printLine(view.caption(Control::Label1));
    printLine(view.caption(Control::status));

    response::ActionReport acted;
    if (scan.action) {
        response::ResultListActions actions(view, files, processes, quarantine);
        acted = actions.tindakan(*scan.action);
        printLine(view.caption(Control::status));
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "trelin-scan: hasil tidak dapat ditulis\n");
        return cli::ExitError;
    }
    if (acted.failed > 0) {
        return cli::ExitActionFailed;
    }
    return acted.handled > 0 || view.rowCount() > 0 ? cli::ExitFound : cli::ExitClean;
}
